// Finding a picture's sky: the region grown from its top through like neighbours.
#include "maker/scene_new.h"

#include "maker/maker_internal.h"

namespace scene_tool::detail {

// ---- the sky (see scene_new.h) -------------------------------------------

std::vector<uint8_t> grow_sky_in(
    const std::vector<Lab>& lab, int w, int h, int bottom, int band_top, int band_bottom, int band_right)
{
    std::vector<uint8_t> allowed(lab.size(), 1);
    const int radius = (w > h ? w : h) / 160 < 1 ? 1 : (w > h ? w : h) / 160;
    {
        std::vector<double> ch[3];
        for (int c = 0; c < 3; c++) {
            ch[c].resize(lab.size());
            for (size_t i = 0; i < lab.size(); i++)
                ch[c][i] = c == 0 ? lab[i].L : (c == 1 ? lab[i].a : lab[i].b);
        }
        std::vector<double> mean[3], sq[3];
        for (int c = 0; c < 3; c++) {
            mean[c] = box_mean(ch[c], w, h, radius);
            std::vector<double> s2(lab.size());
            for (size_t i = 0; i < lab.size(); i++)
                s2[i] = ch[c][i] * ch[c][i];
            sq[c] = box_mean(s2, w, h, radius);
        }
        for (size_t i = 0; i < lab.size(); i++) {
            double var = 0;
            for (int c = 0; c < 3; c++)
                var += sq[c][i] - mean[c][i] * mean[c][i];
            bool dark_texture = lab[i].L < sky_dark && var > sky_texture * sky_texture;
            bool rough = var > sky_rough * sky_rough;
            bool green = lab[i].a < sky_green_a && lab[i].b > 0;
            if (dark_texture || rough || green)
                allowed[i] = 0;
        }
    }
    std::vector<uint8_t> sky;
    for (int attempt = 0; attempt < sky_attempts; attempt++) {
        double step = sky_step;
        for (int k = 0; k < attempt; k++)
            step *= 2;
        bool every_top = attempt == sky_attempts - 1;
        auto dist
            = [&lab](int p, int q) { return distance2(lab[static_cast<size_t>(p)], lab[static_cast<size_t>(q)]); };
        const double limit = step * step;
        sky.assign(lab.size(), 0);
        std::vector<int> queue;
        for (int x = 0; x < w && bottom > 0; x++) {
            if (!allowed[static_cast<size_t>(x)])
                continue;
            bool smooth = (h < 2 || dist(x, x + w) <= limit) && (x == 0 || dist(x, x - 1) <= limit)
                && (x == w - 1 || dist(x, x + 1) <= limit);
            if (smooth || every_top) {
                sky[static_cast<size_t>(x)] = 1;
                queue.push_back(x);
            }
        }
        for (size_t head = 0; head < queue.size(); head++) {
            int p = queue[head];
            int x = p % w, y = p / w;
            int next[4]
                = { x > 0 ? p - 1 : -1, x < w - 1 ? p + 1 : -1, y > 0 ? p - w : -1, y + 1 < bottom ? p + w : -1 };
            for (int q : next)
                if (q >= 0 && !sky[static_cast<size_t>(q)] && allowed[static_cast<size_t>(q)] && dist(p, q) <= limit) {
                    sky[static_cast<size_t>(q)] = 1;
                    queue.push_back(q);
                }
        }
        // The neighbourhood of a pixel at the sky's edge reaches over the
        // edge, so texture is found up to `radius` pixels short of it (more in
        // a narrow gap): the sky grows four times that far again by the step
        // alone.
        for (int ring = 0; ring < 4 * radius; ring++) {
            std::vector<int> next_ring;
            for (int p : queue) {
                int x = p % w, y = p / w;
                int next[4]
                    = { x > 0 ? p - 1 : -1, x < w - 1 ? p + 1 : -1, y > 0 ? p - w : -1, y + 1 < bottom ? p + w : -1 };
                for (int q : next)
                    if (q >= 0 && !sky[static_cast<size_t>(q)] && dist(p, q) <= limit) {
                        sky[static_cast<size_t>(q)] = 1;
                        next_ring.push_back(q);
                    }
            }
            queue.swap(next_ring);
        }
        bool reaches = false;
        for (int y = band_top; y <= band_bottom && y < h && !reaches; y++)
            for (int x = 0; x <= band_right && x < w; x++)
                if (sky[static_cast<size_t>(y * w + x)]) {
                    reaches = true;
                    break;
                }
        if (reaches)
            break;
    }
    return sky;
}

}  // namespace scene_tool::detail

namespace scene_tool {

using namespace detail;

std::vector<uint8_t> find_sky(const Picture& screen)
{
    std::vector<uint32_t> rgb(static_cast<size_t>(W * H), 0);
    if (screen.width == W && screen.height == H && screen.rgba.size() == static_cast<size_t>(W * H * 4))
        for (size_t i = 0; i < rgb.size(); i++)
            rgb[i] = pack_rgb(screen.rgba[4 * i], screen.rgba[4 * i + 1], screen.rgba[4 * i + 2]);
    return grow_sky_in(to_lab(rgb), W, H, water_line, crossing_top, sun_bottom, last_drawn_column);
}

}  // namespace scene_tool
