// The show-items labels of 1,500 objects whose labels overlap: one pass
// places them as the draw does, a second places them again and finds the
// label under the mouse as the cursor and the click do. The objects move a
// unit each frame, so no frame finds the last frame's placement. The
// argument is the number of piles the objects lie in (1: every object on
// one spot). The texts are measured once; the gathering from the client's
// table is not part of the figure.

#include <benchmark/benchmark.h>

#include <random>

#include "ui/UIHelpPlacement.h"
#include "ui/UIItemLabels.h"

namespace {

void fillLabels(ItemLabels& labels, int piles)
{
    std::mt19937 random(11);
    labels.clear();
    Array<Vector2> centres;
    for (int i = 0; i < piles; ++i)
        centres.push_back(Vector2(float(40 + random() % 560), float(40 + random() % 400)));
    for (int i = 0; i < 1500; ++i) {
        ItemLabel& label = labels.add();
        const Vector2& centre = centres[size_t(i % piles)];
        label.anchor = Vector2(centre.x + float(random() % 24), centre.y + float(random() % 24));
        // Short names to two-line item names, 8 units a character.
        label.textSize = Vector2(float(8 * (6 + random() % 20)), float(random() % 4 == 0 ? 28 : 14));
    }
}

void BM_ItemLabels(benchmark::State& state)
{
    ItemLabels labels;
    HelpPlacement placement;
    fillLabels(labels, int(state.range(0)));
    int found = 0;
    float pan = 1.0f;
    for (auto _ : state) {
        // The camera pans a unit each frame, as when the player walks: the
        // draw places every label anew, and the hit test of the same frame
        // finds them placed.
        for (int i = 0; i < labels.getCount(); ++i)
            labels.getLabels()[size_t(i)].anchor.x += pan;
        pan = -pan;
        labels.place(placement);
        labels.place(placement);
        found += labels.findAt(placement, 320.0f, 240.0f);
        benchmark::DoNotOptimize(found);
    }
    state.counters["labels"] = double(labels.getCount());
}
BENCHMARK(BM_ItemLabels)->Arg(30)->Arg(1)->Unit(benchmark::kMillisecond);

}
