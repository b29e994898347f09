// Finding the row where a picture's water begins, from its mirror symmetry.
#include "maker/maker_internal.h"

#include <cmath>

namespace scene_tool::detail {

namespace {

// ---- the water line ------------------------------------------------------
//
// Calm water mirrors what stands above it, so the picture's detail (its
// lightness minus a blurred copy: edges and texture, not the smooth
// gradients of sky, fog or water, which are alike about any row) is nearly
// symmetric about the row where the water begins. For each row a, the
// detail of the band of K rows above it is correlated with the band below
// it turned upside down (mirror) and as it is (translation); the score is
// the mirror's correlation less the translation's, so that what repeats
// down the picture whatever the row (tree trunks, grass, a wall) scores
// nothing. The best row is taken for the water's edge only when a second
// cue confirms it: the band below, seen from the row, has the same
// layout of light and dark across the picture as the band above (column by
// column, in the blurred picture), as a reflection has and a road or a
// field below a treeline has not.

constexpr double mirror_score_min = mirror_found;
constexpr double layout_min = layout_found;

}  // namespace

WaterGuess find_water(const Analysis& a)
{
    WaterGuess g;
    int w = a.w, h = a.h;
    if (w < 8 || h < 16)
        return g;
    std::vector<double> L(a.lab.size());
    for (size_t i = 0; i < L.size(); i++)
        L[i] = a.lab[i].L;
    // Detail at two scales: fine (the picture less a blur of radius h/120)
    // and coarse (that blur less one four times as wide), for water whose
    // ripples blur the mirror; and the coarse detail across alone (the blur
    // less a blur along its rows), which lines along the rows (a road seen
    // from a moving car, a field's furrows) lack and a reflection has.
    int radius = h / 120 < 1 ? 1 : h / 120;
    std::vector<double> blur = box_mean(L, w, h, radius);
    std::vector<double> wide = box_mean(L, w, h, 4 * radius);
    std::vector<double> along = box_mean_across(blur, w, h, 4 * radius);
    std::vector<double> detail[3];
    for (std::vector<double>& d : detail)
        d.resize(L.size());
    for (size_t i = 0; i < L.size(); i++) {
        detail[0][i] = L[i] - blur[i];
        detail[1][i] = blur[i] - wide[i];
        detail[2][i] = blur[i] - along[i];
    }
    // Bands of h/40 to h/5 rows: a thin far shore and a tall one. A row's
    // mirror score is the mean over both scales and the bands that fit
    // (mirror less translation, each a correlation); its layout score the
    // same of the detail across, over the bands up to h/10.
    const int bands[] = { h / 40, h / 20, h / 10, h / 5 };
    std::vector<double> total[3];
    std::vector<int> counted[3];
    for (int k = 0; k < 3; k++) {
        total[k].assign(static_cast<size_t>(h), 0.0);
        counted[k].assign(static_cast<size_t>(h), 0);
    }
    for (int which = 0; which < 3; which++)
        for (int band : bands) {
            if (band < 3 || (which == 2 && band > h / 10))
                continue;
            const std::vector<double>& d = detail[which];
            int k = which;
            for (int row = band; row + band <= h; row++) {
                double m = 0, t = 0, eu = 0, el = 0;
                for (int j = 0; j < band; j++) {
                    const double* up = &d[static_cast<size_t>(row - 1 - j) * static_cast<size_t>(w)];
                    const double* same = &d[static_cast<size_t>(row - band + j) * static_cast<size_t>(w)];
                    const double* down = &d[static_cast<size_t>(row + j) * static_cast<size_t>(w)];
                    for (int x = 0; x < w; x++) {
                        m += up[x] * down[x];
                        t += same[x] * down[x];
                        eu += up[x] * up[x];
                        el += down[x] * down[x];
                    }
                }
                double norm = eu * el;
                double score = 0;
                if (norm > 1e-12) {
                    double root = std::sqrt(norm);
                    score = m / root - (t > 0 ? t / root : 0);
                }
                total[k][static_cast<size_t>(row)] += score;
                counted[k][static_cast<size_t>(row)]++;
            }
        }
    // The water's edge is looked for from a tenth of the height down to nine
    // tenths, where most bands fit; the row whose weaker score is best.
    double best = -2;
    int best_row = -1;
    for (int row = h / 10; row <= h - h / 10; row++) {
        size_t r = static_cast<size_t>(row);
        if (counted[0][r] == 0 || counted[1][r] == 0 || counted[2][r] == 0)
            continue;
        double fine = total[0][r] / counted[0][r], coarse = total[1][r] / counted[1][r];
        double mirror = fine > coarse ? fine : coarse, layout = total[2][r] / counted[2][r];
        double weaker = mirror < layout ? mirror : layout;
        if (weaker > best) {
            best = weaker;
            best_row = row;
            g.score = mirror;
            g.layout = layout;
        }
    }
    g.row = best_row;
    g.found = best_row >= 0 && g.score >= mirror_score_min && g.layout >= layout_min;
    return g;
}

}  // namespace scene_tool::detail
