#pragma once

#include <QDialog>
#include <QString>

/// What the about box shows. An address left empty hides the item that would lead to it.
struct AboutTexts
{
    QString product;   ///< "Vexmoor"
    QString version;   ///< "major.minor.patch"
    QString copyright; ///< the copyright line, without the maker's name
    QString company;   ///< the maker's name, the mail link's text
    QString mail;      ///< the maker's mail address (empty: no mail link)
    QString web;       ///< the product's web address (empty: no web link)

    /// The texts of this build in the language in use.
    static AboutTexts current();
};

/// Help > About: name and version, copyright, a mail link to the maker and the web page.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(const AboutTexts &texts, QWidget *parent = nullptr);
};
