#include "app/kit/kept_change_retry.h"

#include "app/kit/service_error.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFileInfo>
#include <QIODevice>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QtDebug>

#include <map>
#include <memory>

namespace vexa::app {

namespace {

using platform::SharedFile;
using platform::SharedFileResult;

struct Retry {
    QString path;
    qint64 maxSize = 0;
    platform::Clock* clock = nullptr;
    QString kind;
    SharedFile::ApplyChanges apply;
    FileWork where = FileWork::OnWorkerThread;
    std::chrono::milliseconds pause = kKeptRetryFirstPause;
    std::unique_ptr<platform::ScheduledCall> call;
    bool running = false;
};

// The retries under way, on the main thread; made a child of the application so that their timers
// go with it, not after it.
class Retries final : public QObject {
public:
    static Retries* instance() {
        static QPointer<Retries> retries;
        if (!retries && QCoreApplication::instance())
            retries = new Retries(QCoreApplication::instance());
        return retries;
    }

    void start(Retry retry) {
        const QString key = retry.path + QChar(0) + retry.kind;
        if (const auto it = m_retries.find(key); it != m_retries.end()) {
            if (it->second.clock == retry.clock) {
                it->second.apply = std::move(retry.apply);  // the newest store's way of writing
                return;
            }
            m_retries.erase(it);  // a clock of its own (a test's, maybe gone): started again on this one
        }
        Retry& added = m_retries.emplace(key, std::move(retry)).first->second;
        schedule(key, added);
    }

    int waiting() const {
        int count = 0;
        for (const auto& [key, retry] : m_retries)
            count += retry.call ? 1 : 0;
        return count;
    }

private:
    using QObject::QObject;

    void schedule(const QString& key, Retry& retry) {
        QPointer<Retries> self(this);
        retry.call = retry.clock->callAfter(retry.pause, [self, key] {
            if (self)
                self->attempt(key);
        });
    }

    void attempt(const QString& key) {
        const auto it = m_retries.find(key);
        if (it == m_retries.end())
            return;
        Retry& retry = it->second;
        retry.call.reset();
        // The project went, and its record with it: nothing is made again where it was.
        if (!QFileInfo(QFileInfo(retry.path).absolutePath()).isDir()) {
            m_retries.erase(it);
            return;
        }
        // The next try is set now, while its clock is surely there (a test's may be gone once the
        // try ends); a try that lands calls it off.
        retry.pause = std::min(retry.pause * 2, kKeptRetryLongestPause);
        schedule(key, retry);
        if (retry.running)
            return;  // the try before still runs (a slow disk): this one waits for its turn
        retry.running = true;
        auto status = std::make_shared<SharedFileResult::Status>(SharedFileResult::Status::Kept);
        const QString path = retry.path;
        const qint64 maxSize = retry.maxSize;
        platform::Clock* clock = retry.clock;
        const QString kind = retry.kind;
        const SharedFile::ApplyChanges apply = retry.apply;
        QPointer<Retries> self(this);
        const auto ended = [self, key, status] {
            if (self)
                self->ended(key, *status);
        };
        queueFileWork(
            path, retry.where,
            [=] { *status = SharedFile(path, maxSize, *clock).applyKept(kind, apply).status; }, ended,
            [ended](const QString& error) {
                qWarning().noquote() << "Kept changes: a retry failed -" << error;
                ended();
            });
    }

    // Still held, or the write failed (it is said and stays kept): the try already set goes ahead.
    void ended(const QString& key, SharedFileResult::Status status) {
        const auto it = m_retries.find(key);
        if (it == m_retries.end())
            return;
        it->second.running = false;
        if (status == SharedFileResult::Status::Written || status == SharedFileResult::Status::Unchanged)
            m_retries.erase(it);
    }

    std::map<QString, Retry> m_retries;
};

}  // namespace

void retryKeptChanges(const SharedFile& file, const QString& kind, const SharedFile::ApplyChanges& apply,
                      FileWork where) {
    auto retry = std::make_shared<Retry>(Retry{file.path(), file.maxSize(), &file.clock(), kind, apply, where,
                                               kKeptRetryFirstPause, nullptr, false});
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;  // no event loop to retry on: the record keeps the changes for the next write
    const auto start = [retry] {
        if (Retries* retries = Retries::instance())
            retries->start(std::move(*retry));
    };
    if (QThread::currentThread() == application->thread())
        start();
    else
        QMetaObject::invokeMethod(application, start, Qt::QueuedConnection);
}

int keptChangeRetriesWaiting() {
    Retries* retries = Retries::instance();
    return retries ? retries->waiting() : 0;
}

SharedFileResult saveKeeping(SharedFile& file, const QString& kind, const QByteArray& change,
                             const SharedFile::ApplyChanges& apply, FileWork where, int waitMs) {
    SharedFileResult result = file.withLockKeeping(kind, change, apply, waitMs);
    if (result.status == SharedFileResult::Status::Kept)
        retryKeptChanges(file, kind, apply, where);
    return result;
}

SharedFileResult updateKeeping(SharedFile& file, const QString& kind, const QByteArray& change,
                               const SharedFile::MergeChanges& merge, FileWork where, int waitMs) {
    SharedFileResult result = file.updateKeeping(kind, change, merge, waitMs);
    // Runs with the lock held (applyKept): the file is read, merged and replaced as any change.
    if (result.status == SharedFileResult::Status::Kept)
        retryKeptChanges(file, kind, mergeKeptHeld(file.path(), file.maxSize(), merge), where);
    return result;
}

SharedFile::ApplyChanges mergeKeptHeld(const QString& path, qint64 maxSize,
                                       const SharedFile::MergeChanges& merge) {
    return [path, maxSize, merge](const QList<QByteArray>& changes) {
        const SharedFileResult written =
            SharedFile(path, maxSize).updateHeld([&](const platform::FileContent& current) {
                return merge(current, changes);
            });
        if (!written.ok())
            throw FileSystemError(written.message);
    };
}

SharedFile::Change newestWhole(const platform::FileContent& current, const QList<QByteArray>& changes) {
    if (changes.isEmpty() || (current.ok() && current.bytes == changes.last()))
        return SharedFile::Change::keep();
    return SharedFile::Change::replace(changes.last());
}

bool registerKeptMerge(const QString& kind, qint64 maxSize,
                       std::function<SharedFile::MergeChanges(const QString& path)> mergeFor) {
    return platform::registerKeptChangesWriter(
        kind, maxSize, [maxSize, mergeFor](const QString& path, const QList<QByteArray>& changes) {
            mergeKeptHeld(path, maxSize, mergeFor(path))(changes);
        });
}

namespace {
constexpr quint32 kRowsMagic = 0x56524f57;  // "VROW"
}

QByteArray encodeKeptRows(const QList<QList<office::CellValue>>& rows) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << kRowsMagic << quint32(rows.size());
    for (const QList<office::CellValue>& row : rows) {
        out << quint32(row.size());
        for (const office::CellValue& cell : row) {
            out << quint8(cell.kind());
            switch (cell.kind()) {
            case office::CellValue::Kind::Empty:
                break;
            case office::CellValue::Kind::Text:
                out << cell.toText();
                break;
            case office::CellValue::Kind::Bool:
                out << cell.toBool();
                break;
            case office::CellValue::Kind::Number:
                out << cell.isInteger();
                if (cell.isInteger())
                    out << cell.toInteger();
                else
                    out << cell.toNumber();
                break;
            }
        }
    }
    return bytes;
}

std::optional<QList<QList<office::CellValue>>> decodeKeptRows(const QByteArray& bytes) {
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint32 count = 0;
    in >> magic >> count;
    if (magic != kRowsMagic)
        return std::nullopt;
    QList<QList<office::CellValue>> rows;
    for (quint32 r = 0; r < count && in.status() == QDataStream::Ok; ++r) {
        quint32 width = 0;
        in >> width;
        QList<office::CellValue> row;
        for (quint32 c = 0; c < width && in.status() == QDataStream::Ok; ++c) {
            quint8 kind = 0;
            in >> kind;
            switch (office::CellValue::Kind(kind)) {
            case office::CellValue::Kind::Empty:
                row.append(office::CellValue::empty());
                break;
            case office::CellValue::Kind::Text: {
                QString text;
                in >> text;
                row.append(office::CellValue::text(text));
                break;
            }
            case office::CellValue::Kind::Bool: {
                bool value = false;
                in >> value;
                row.append(office::CellValue::boolean(value));
                break;
            }
            case office::CellValue::Kind::Number: {
                bool integer = false;
                in >> integer;
                if (integer) {
                    qint64 value = 0;
                    in >> value;
                    row.append(office::CellValue::integer(value));
                } else {
                    double value = 0;
                    in >> value;
                    row.append(office::CellValue::number(value));
                }
                break;
            }
            default:
                return std::nullopt;
            }
        }
        rows.append(row);
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return rows;
}

}  // namespace vexa::app
