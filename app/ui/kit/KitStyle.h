#pragma once
// The application's style: Fusion, with the edges of check boxes and radio
// buttons drawn in the kit's control edge colour so an unchecked box stands
// out from the card or window beneath it in both themes (Fusion derives its
// outline from the window colour, which vanishes on dark cards).
#include <QProxyStyle>

namespace dorvane::kit {

class KitStyle : public QProxyStyle {
    Q_OBJECT

public:
    // Takes ownership of `base` (Fusion).
    explicit KitStyle(QStyle* base);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace dorvane::kit
