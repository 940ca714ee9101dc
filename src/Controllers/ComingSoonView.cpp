/*
 * Builds the coming-soon place from its layout, then finds the picture and caption by object name;
 * a view the layout lacks stays unset, and its getter returns null.
 */
#include "ComingSoonView.h"

#include "LayoutLoader.h"
#include "PhoneImageView.h"
#include "PhoneLabel.h"
#include "Texts.h"
#include "UILabelStyle.h"

ComingSoonView::ComingSoonView(const QString &imageName, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"comingSoonView"_qs);
    LayoutLoader::loadInto(u"ComingSoonView"_qs, this);
    m_image = findChild<PhoneImageView *>(u"comingSoonImage"_qs);
    m_caption = findChild<PhoneLabel *>(u"comingSoonCaption"_qs);
    if (m_image) {
        m_image->setContentMode(PhoneImageView::ContentMode::AspectFit);
        m_image->setImageName(imageName);
    }
    if (m_caption) {
        m_caption->setText(Texts::get(u"comingSoon"_qs));
        UILabelStyle::CommStyleLarge(m_caption);
        m_caption->setAlignment(Qt::AlignCenter);
    }
}
