#pragma once

#include "mediainfo/bytesource.h"
#include "mediainfo/mediainfo.h"

namespace MediaInfo {

/// Document properties of Office files, chosen by content: the summary property sets of
/// compound files (.doc, .xls, .ppt, ...) and docProps/core.xml and app.xml of Office Open
/// XML archives (.docx, .xlsx, .pptx, ...). Both give the summary properties 1-19 and the
/// company. The document readers (Office, PDF and the Document composite) share these fields,
/// their tag list and GetTagValue.
class CMsoInfo : public CMediaInfo
{
public:
    CMsoInfo();

    ClassList &GetExtensions() const override;
    ClassList &GetTagList() const override;
    int Read(const QString &path) override;
    void Clear() override;
    QString GetSummary() const override;
    std::unique_ptr<CMediaInfo> Clone() const override;
    QString GetTagValue(const QString &name) const override;
    QString GetReadFailure() const override { return m_strFailure; }

    /// Reads source (Read after opening the file); on failure the values are cleared and
    /// GetReadFailure tells why.
    int ReadFrom(const ByteSource &source);

    // Summary properties 2-19 and the company, as read.
    QString m_strTitle;
    QString m_strSubject;
    QString m_strAuthor;
    QString m_strKeywords;
    QString m_strComments;
    QString m_strTemplate;
    QString m_strLastAuthor;
    QString m_strRevNumber;
    TagDate m_dtEditTime;
    TagDate m_dtLastPrinted;
    TagDate m_dtCreated;
    TagDate m_dtLastSaved;
    qint64 m_nPageCount = -1;
    qint64 m_nWordCount = -1;
    qint64 m_nCharCount = -1;
    qint64 m_nThumbnailType = -1;
    QString m_strAppName;
    qint64 m_nDocSecurity = -1;
    QString m_strCompany;
    int m_nCodePage = 0; ///< of the summary set; 0 for Office Open XML

protected:
    /// Ends a failed read: values cleared, reason kept.
    int failRead(const QString &reason);

    QString m_strFailure;

private:
    bool readCompoundFile(const ByteSource &source);
    bool readOpenXml(const ByteSource &source);
};

} // namespace MediaInfo
