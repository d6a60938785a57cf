#pragma once

#include "core/inifile.h"

#include <QList>
#include <QString>

/// The user-interface language: the language file chosen at start-up and the lookup that
/// turns an English text into its translation. Every text missing from the file falls back to
/// the English text, so a file lists only what it translates.
class Language
{
public:
    /// One language file found in the data or settings folder.
    struct Info
    {
        QString shortName; // "ShortName" of section "Language"
        QString name;      // "Name" of section "Language"
        QString path;
    };

    /// No language file: every lookup returns the English text.
    Language() = default;
    /// Uses the given language file.
    explicit Language(const QString &filePath);

    /// Uses the given language file (empty: none).
    void setFile(const QString &filePath);
    /// The language file in use, or empty.
    QString filePath() const { return m_file.GetPath(); }
    /// Changes whenever any language's file is set, so callers may cache translations.
    static quint64 generation();
    /// The short name in use ("en" when none was found).
    QString shortName() const { return m_shortName; }

    /// Chooses the language file at start-up: the short name `setting` (the `Language` key),
    /// or when it is empty the short name of `localeName` ("de-DE" tries "de-de", then "de");
    /// when that file does not exist, "en"; when that is missing too, no file.
    void choose(const QString &setting, const QString &localeName);

    /// The translation of an English user-interface text from `section`.
    QString GetMUIStr(const QString &section, const QString &text) const;
    /// The translation of string `id` of the string table, from section "Resource".
    QString LoadMUIStr(int id) const;
    /// Formats `number` into `format` (one printf integer conversion) and translates the
    /// result; when the result has no entry, the translated format is used instead.
    QString FormatMUIStr(const QString &section, const QString &format, qint64 number) const;

    /// The process-wide language chosen at start-up.
    static Language &current();
    /// The file name of a language, "Vexmoor.<shortName>.Strings.ini".
    static QString fileName(const QString &shortName);
    /// The language files of the data and settings folders, sorted by short name.
    static QList<Info> available();

private:
    QString translate(const QString &section, const QString &text, int depth, int &budget,
                      bool *found) const;
    QString expandReferences(QString text, int depth, int &budget) const;

    CIniFile m_file;
    QString m_shortName = QStringLiteral("en");
};

/// GetMUIStr of the current language.
QString GetMUIStr(const QString &section, const QString &text);
/// LoadMUIStr of the current language.
QString LoadMUIStr(int id);
/// FormatMUIStr of the current language.
QString FormatMUIStr(const QString &section, const QString &format, qint64 number);
