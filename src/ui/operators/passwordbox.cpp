/*
 * Builds a password QLineEdit whose mask character is forced to '*' by a proxy style that answers
 * only that one style hint and passes every other hint to the base style.
 */
#include "ui/operators/passwordbox.h"

#include <QLineEdit>
#include <QProxyStyle>

namespace
{

class StarPasswordStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
        QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

QLineEdit* makePasswordBox(const QString& objectName, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(objectName);
    box->setEchoMode(QLineEdit::Password);
    // Owned by the parent, which outlives the box's use of it.
    auto* star = new StarPasswordStyle;
    // Without a parent, the box owns the style itself, so the style always has an owner.
    star->setParent(parent ? static_cast<QObject*>(parent) : box);
    box->setStyle(star);
    return box;
}
