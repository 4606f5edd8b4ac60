#pragma once

class QStyle;
class QWidget;

// A new style of the kind the widget shows (the application's kind without a widget), for a proxy style
// to own as its base: a proxy built over the application's style would take that style over and destroy
// it when the proxy goes. Null when the kind cannot be made; a proxy then makes one of the application's.
QStyle* NewStyleLike(const QWidget* widget);
