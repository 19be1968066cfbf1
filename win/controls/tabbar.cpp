// The TabBar's drawn tabs (see tabbar.h).
#include "controls/tabbar.h"

void tab_outline(QwPoint out[6], int32_t l, int32_t t, int32_t r, int32_t b, int e, int align) {
    switch (align) {
    case TAB_ALIGN_TOP: {  // free end at the bottom
        const QwPoint p[6] = {{l, t - 1}, {l, b - 2 - e}, {l + 2 + e, b}, {r - 3 - e, b}, {r - 1, b - 2 - e}, {r - 1, t - 1}};
        for (int i = 0; i < 6; i++) out[i] = p[i];
        return;
    }
    case TAB_ALIGN_LEFT: {  // free end at the right
        const QwPoint p[6] = {{l - 1, t}, {r - 3 - e, t}, {r - 1, t + 2 + e}, {r - 1, b - 2 - e}, {r - 3 - e, b}, {l - 2, b}};
        for (int i = 0; i < 6; i++) out[i] = p[i];
        return;
    }
    case TAB_ALIGN_BOTTOM: {  // free end at the top
        const QwPoint p[6] = {{l, b}, {l, t + 2 + e}, {l + 2 + e, t}, {r - 3 - e, t}, {r - 1, t + 2 + e}, {r - 1, b}};
        for (int i = 0; i < 6; i++) out[i] = p[i];
        return;
    }
    default: {  // free end at the left
        const QwPoint p[6] = {{r, t}, {l + 2 + e, t}, {l, t + 2 + e}, {l, b - 2 - e}, {l + 2 + e, b}, {r, b}};
        for (int i = 0; i < 6; i++) out[i] = p[i];
        return;
    }
    }
}
