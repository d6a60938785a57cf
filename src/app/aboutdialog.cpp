#include "aboutdialog.h"

#include "core/language.h"
#include "core/textformat.h"
#include "core/version.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// String-table ids of the addresses; a build without them shows no link.
enum : int {
    TextApplication = 106,
    TextMailAddress = 163,
    TextWebAddress = 212,
};

QString ui(const QString &text)
{
    return GetMUIStr(QStringLiteral("Resource"), text);
}

// Both parts are HTML-escaped before going into the anchor, and the target is first
// percent-encoded by QUrl, so a quote or angle bracket in an address cannot end the href early; an
// empty target leaves the label built but invisible.
QLabel *link(const QString &name, const QString &text, const QString &target, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                       .arg(QString::fromLatin1(QUrl(target).toEncoded()).toHtmlEscaped(),
                            text.toHtmlEscaped()));
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setVisible(!target.isEmpty());
    return label;
}

} // namespace

AboutTexts AboutTexts::current()
{
    AboutTexts texts;
    texts.product = LoadMUIStr(TextApplication);
    texts.version = vexmoorVersion();
    texts.copyright = QStringLiteral("Copyright (C) 2026");
    texts.company = QStringLiteral("The Vexmoor developers");
    texts.mail = LoadMUIStr(TextMailAddress);
    texts.web = LoadMUIStr(TextWebAddress);
    return texts;
}

AboutDialog::AboutDialog(const AboutTexts &texts, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(ui(QStringLiteral("About %1")).replace(QStringLiteral("%1"), texts.product));
    auto *layout = new QVBoxLayout(this);
    auto *version = new QLabel(
        TextFormat::format(ui(QStringLiteral("%s Version %s")), {texts.product, texts.version}),
        this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    auto *copyright = new QLabel(texts.copyright, this);
    copyright->setObjectName(QStringLiteral("aboutCopyright"));
    layout->addWidget(version);
    layout->addWidget(copyright);
    // The subject names the program, so that the maker sees at once what the mail is about.
    const QString mail = texts.mail.isEmpty()
                             ? QString()
                             : QStringLiteral("mailto:") + texts.mail +
                                   QStringLiteral("?subject=[") + texts.product + u']';
    // An empty address gives an empty target and so a hidden label; otherwise the target reads
    // "mailto:<address>?subject=[<product>]", with the maker's name as the link text.
    layout->addWidget(link(QStringLiteral("aboutMail"), texts.company, mail, this));
    // The web address serves as both the shown text and the target.
    layout->addWidget(link(QStringLiteral("aboutWeb"), texts.web, texts.web, this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
