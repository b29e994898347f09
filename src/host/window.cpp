// The desktop window. The 320 x 200 frame is shown as a 4:3 picture (320 x 240)
// as large as the window allows, centred on black. To stay sharp at any size
// it is first blown up with nearest-neighbour sampling to a whole multiple of
// 320 x 200 at least as big as the picture, then smoothed down to the picture's
// exact size: every screen pixel becomes a crisp block, and only the block
// edges that fall between output pixels are blended.
#include "window.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstring>

#include "pc.h"

namespace lagoon {

namespace {

// The blown-up frame is kept within this many pixels (64 MiB at 4 bytes each),
// whatever the renderer would allow.
constexpr long upscale_pixel_limit = 16L * 1024 * 1024;

// Keys that only change what other keys mean never reach a program on their own.
bool is_modifier(const SDL_Keysym& key)
{
    switch (key.sym) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
        return true;
    default:
        break;
    }
    // A layout may put a modifier on another key (Caps Lock as Ctrl, say) or
    // leave a modifier key without a symbol: the physical key decides then.
    switch (key.scancode) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_MODE:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:
        return key.sym == SDLK_UNKNOWN;
    default:
        return false;
    }
}

// Whether the renderer draws with OpenGL done on the CPU (Mesa's llvmpipe and
// kin, as on a machine without a GPU or a virtual X server). Drawing through it
// costs several times what SDL's own software renderer does.
bool renders_with_cpu_opengl(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get_string || !SDL_GL_GetCurrentContext())
        return false;
    const GLubyte* name = get_string(GL_RENDERER);
    if (!name)
        return false;
    const char* text = reinterpret_cast<const char*>(name);
    for (const char* cpu : { "llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SWR", "GDI Generic" })
        if (std::strstr(text, cpu))
            return true;
    return false;
}

// The largest 4:3 rectangle that fits in width x height, centred.
SDL_Rect picture_rect(int width, int height)
{
    SDL_Rect r;
    if (static_cast<long>(width) * 3 >= static_cast<long>(height) * 4) {
        r.h = height;
        r.w = static_cast<int>((static_cast<long>(height) * 8 + 3) / 6);  // height * 4 / 3, rounded
    } else {
        r.w = width;
        r.h = static_cast<int>((static_cast<long>(width) * 6 + 4) / 8);  // width * 3 / 4, rounded
    }
    r.w = std::max(1, std::min(r.w, width));
    r.h = std::max(1, std::min(r.h, height));
    r.x = (width - r.w) / 2;
    r.y = (height - r.h) / 2;
    return r;
}

class SdlWindow final : public Window {
public:
    SdlWindow() = default;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    ~SdlWindow() override
    {
        drop_textures();
        if (renderer_)
            SDL_DestroyRenderer(renderer_);
        if (window_)
            SDL_DestroyWindow(window_);
        if (video_started_)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool start(std::string& error)
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return fail("cannot start SDL video: ", error);
        video_started_ = true;

        // Hidden until the renderer is settled: making one may replace the
        // window underneath, which would flash on the screen.
        window_ = SDL_CreateWindow("Lagoon", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720,
            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
        if (!window_)
            return fail("cannot create the window: ", error);
        SDL_SetWindowMinimumSize(window_, 320, 240);

        // Render targets make the sharp finish possible; a renderer without
        // them still shows the picture, with plain nearest-neighbour scaling.
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
        if (!renderer_)
            renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_)
            return fail("cannot create a renderer: ", error);
        // OpenGL without a GPU is the slowest way to draw: SDL's software
        // renderer, straight to the window, does the same for a fraction of
        // the CPU. A renderer chosen by the user (SDL_RENDER_DRIVER) is kept.
        if (!SDL_GetHint(SDL_HINT_RENDER_DRIVER) && renders_with_cpu_opengl(renderer_)) {
            SDL_DestroyRenderer(renderer_);
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
            if (!renderer_)
                renderer_ = SDL_CreateRenderer(window_, -1, 0);
            if (!renderer_)
                return fail("cannot create a renderer: ", error);
        }
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer_, &info) == 0) {
            targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
            max_texture_w_ = info.max_texture_width > 0 ? info.max_texture_width : 16384;
            max_texture_h_ = info.max_texture_height > 0 ? info.max_texture_height : 16384;
        }
        if (!make_frame_texture())
            return fail("cannot create a texture: ", error);

        // Keys are read as keys, not as text composed by an input method.
        SDL_StopTextInput();
        SDL_ShowWindow(window_);
        draw();
        pump();
        return true;
    }

    void present(const uint8_t* screen, const uint8_t dac[256][3]) override
    {
        uint32_t colour[256];
        for (int i = 0; i < 256; i++)
            colour[i] = 0xFF000000u | static_cast<uint32_t>(dac_to_8bit(dac[i][0])) << 16
                | static_cast<uint32_t>(dac_to_8bit(dac[i][1])) << 8 | dac_to_8bit(dac[i][2]);
        for (int i = 0; i < screen_bytes; i++)
            pixels_[i] = colour[screen[i]];
        if (frame_)
            SDL_UpdateTexture(frame_, nullptr, pixels_, screen_width * 4);
        draw();
        // An unpaced run never waits, so the keys are read here too.
        pump();
    }

    void wait_until(Clock::time_point deadline) override
    {
        for (;;) {
            pump();
            auto now = Clock::now();
            if (now >= deadline)
                return;
            // Rounded up, so the wait never ends just short of the deadline.
            auto ms
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now + std::chrono::microseconds(999))
                      .count();
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, static_cast<int>(std::min<long long>(ms, 1000))) == 1)
                handle(event);
        }
    }

    bool key_waiting() const override { return key_; }

private:
    bool fail(const char* what, std::string& error)
    {
        error = std::string(what) + SDL_GetError();
        return false;
    }

    void drop_textures()
    {
        if (upscaled_)
            SDL_DestroyTexture(upscaled_);
        if (frame_)
            SDL_DestroyTexture(frame_);
        upscaled_ = nullptr;
        frame_ = nullptr;
        upscaled_w_ = upscaled_h_ = 0;
    }

    bool make_frame_texture()
    {
        frame_ = SDL_CreateTexture(
            renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, screen_width, screen_height);
        if (!frame_)
            return false;
        SDL_SetTextureBlendMode(frame_, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
        return SDL_UpdateTexture(frame_, nullptr, pixels_, screen_width * 4) == 0;
    }

    // The blown-up frame for a picture of w x h pixels: whole multiples of
    // 320 and 200 no smaller than the picture, within the limits.
    SDL_Texture* upscaled_for(int w, int h)
    {
        int fx = std::max(1, (w + screen_width - 1) / screen_width);
        int fy = std::max(1, (h + screen_height - 1) / screen_height);
        while (fx > 1 && fx * screen_width > max_texture_w_)
            fx--;
        while (fy > 1 && fy * screen_height > max_texture_h_)
            fy--;
        while (static_cast<long>(fx) * fy * screen_bytes > upscale_pixel_limit) {
            if (fx >= fy && fx > 1)
                fx--;
            else if (fy > 1)
                fy--;
            else
                break;
        }
        int tw = fx * screen_width;
        int th = fy * screen_height;
        if (upscaled_ && tw == upscaled_w_ && th == upscaled_h_)
            return upscaled_;
        if (upscaled_)
            SDL_DestroyTexture(upscaled_);
        upscaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, tw, th);
        if (upscaled_) {
            SDL_SetTextureBlendMode(upscaled_, SDL_BLENDMODE_NONE);
            SDL_SetTextureScaleMode(upscaled_, SDL_ScaleModeLinear);
            upscaled_w_ = tw;
            upscaled_h_ = th;
        } else {
            upscaled_w_ = upscaled_h_ = 0;
        }
        return upscaled_;
    }

    void draw()
    {
        dirty_ = false;
        int out_w = 0, out_h = 0;
        if (SDL_GetRendererOutputSize(renderer_, &out_w, &out_h) != 0 || out_w <= 0 || out_h <= 0)
            return;
        SDL_Rect picture = picture_rect(out_w, out_h);

        SDL_Texture* source = frame_;
        if (frame_ && targets_) {
            SDL_Texture* upscaled = upscaled_for(picture.w, picture.h);
            if (upscaled && SDL_SetRenderTarget(renderer_, upscaled) == 0) {
                SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
                SDL_SetRenderTarget(renderer_, nullptr);
                source = upscaled;
            }
        }
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        if (source)
            SDL_RenderCopy(renderer_, source, nullptr, &picture);
        SDL_RenderPresent(renderer_);
    }

    void toggle_fullscreen()
    {
        bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        dirty_ = true;
    }

    void handle(const SDL_Event& event)
    {
        switch (event.type) {
        case SDL_QUIT:
            key_ = true;
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                key_ = true;
                break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN:
                dirty_ = true;
                break;
            default:
                break;
            }
            break;
        case SDL_KEYDOWN: {
            const SDL_Keysym& key = event.key.keysym;
            bool enter = key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER;
            if (key.sym == SDLK_F11 || (enter && (key.mod & KMOD_ALT))) {
                if (!event.key.repeat)
                    toggle_fullscreen();
            } else if (!is_modifier(key)) {
                key_ = true;
            }
            break;
        }
        case SDL_RENDER_TARGETS_RESET:
            dirty_ = true;
            break;
        case SDL_RENDER_DEVICE_RESET:
            // Every texture is gone with the device: make them anew.
            drop_textures();
            make_frame_texture();
            dirty_ = true;
            break;
        default:
            break;
        }
    }

    // Handles every event already waiting, then redraws once if needed.
    void pump()
    {
        SDL_Event event;
        while (SDL_PollEvent(&event) == 1)
            handle(event);
        if (dirty_)
            draw();
    }

    bool video_started_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* frame_ = nullptr;  // the 320 x 200 frame
    SDL_Texture* upscaled_ = nullptr;  // the frame blown up, nearest-neighbour
    int upscaled_w_ = 0;
    int upscaled_h_ = 0;
    bool targets_ = false;
    int max_texture_w_ = 16384;
    int max_texture_h_ = 16384;
    bool key_ = false;
    bool dirty_ = false;
    uint32_t pixels_[screen_bytes] = {};  // the last frame, as shown (black at first)
};

}  // namespace

std::unique_ptr<Window> Window::open(std::string& error)
{
    auto window = std::make_unique<SdlWindow>();
    if (!window->start(error))
        return nullptr;
    return window;
}

}  // namespace lagoon
