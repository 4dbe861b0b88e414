#include "app/kit/answer_source.h"

#include <QStringList>
#include <QUrl>

namespace vexa::app {

namespace {

QString oneLine(QString text) {
    for (QChar& c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029))
            c = u' ';
    return text;
}

}  // namespace

QString answerSourcesText(const QList<AnswerSource>& sources) {
    QStringList lines;
    lines.reserve(sources.size());
    for (const AnswerSource& source : sources)
        lines.append(oneLine(source.text) + u'\t' + oneLine(source.address));
    return lines.join(u'\n');
}

QList<AnswerSource> answerSourcesFromText(const QString& text) {
    QList<AnswerSource> sources;
    for (const QString& line : text.split(u'\n')) {
        const QString whole = line.endsWith(u'\r') ? line.chopped(1) : line;
        if (whole.trimmed().isEmpty())
            continue;
        const qsizetype tab = whole.lastIndexOf(u'\t');
        if (tab < 0)
            sources.append(AnswerSource{whole.trimmed(), whole.trimmed()});
        else
            sources.append(AnswerSource{whole.left(tab), whole.mid(tab + 1).trimmed()});
    }
    return sources;
}

std::optional<QString> openableSourceAddress(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}

}  // namespace vexa::app
