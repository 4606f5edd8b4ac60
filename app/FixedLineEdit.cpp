/*
 * Computes a size hint whose height starts from QLineEdit's own and whose width follows maxLength.
 */
#include "app/FixedLineEdit.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionFrame>

QSize FixedLineEdit::sizeHint() const
{
    const QSize base = QLineEdit::sizeHint();
    ensurePolished();
    const QMargins text = textMargins();
    const QMargins contents = contentsMargins();
    // Set maxLength beforehand: 4 characters with an M 10 pixels wide give 40 plus margins, while
    // Qt's default is 32767.
    const int width = fontMetrics().horizontalAdvance(QLatin1Char('M')) * maxLength() + text.left() + text.right()
        + contents.left() + contents.right();
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                     QSize(width, base.height()).expandedTo(QApplication::globalStrut()), this);
}
