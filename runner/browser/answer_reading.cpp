#include "runner/browser/answer_reading.h"

#include "runner/browser/automation_readers.h"
#include "runner/browser/foreground_probes.h"
#include "runner/browser/paste_submit.h"
#include "runner/browser/poll_pause.h"
#include "runner/browser/provider_matching.h"
#include "runner/browser/provider_page.h"
#include "runner/browser/send_probes.h"
#include "runner/browser/tab_selection.h"
#include "runner/runner_utils.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace vexa::runner {

using platform::AutomationCondition;
using platform::AutomationElement;
using platform::ControlType;
using platform::ElementPtr;
using platform::TreeScope;
using platform::WindowId;

namespace {

const QString kObserved = QStringLiteral("observed");
const QString kResponding = QStringLiteral("responding");
const QString kText = QStringLiteral("text");
const QString kDetail = QStringLiteral("detail");
const QString kHidden = QStringLiteral("hidden");
const QString kLater = QStringLiteral("later");
constexpr std::chrono::milliseconds kConfirmPause{300};

engine::EncodableMap NotRead(const QString& detail) {
    return engine::EncodableMap{
        {kObserved, false}, {kResponding, false}, {kText, QString()}, {kDetail, detail}};
}

struct PageRead {
    PageAnswer answer;
    bool responding = false;
    QString respondingDetail;
    ElementPtr control;  // the control that showed the AI answering
    bool operator==(const PageRead& other) const {
        return answer.text == other.answer.text && answer.promptFound == other.answer.promptFound &&
               answer.sign == other.answer.sign && responding == other.responding;
    }
};

// A page that still writes has not ended the turn: a limit or error message in what it wrote so far
// (an answer may open with words like one) is named once it stops.
void HoldNoticeWhileWriting(PageAnswer& answer, bool writing) {
    if (writing && (answer.sign == PageSign::UsageLimit || answer.sign == PageSign::SiteError)) {
        answer.sign = PageSign::None;
        answer.signText.clear();
    }
}

// Where a read of a look may look for its answer.
struct AnswerSpot {
    const platform::Automation& automation;
    AnswerPlaces* places = nullptr;
    WindowId window = 0;
};

// While the page writes, its answer is read where the last read found it, never the whole page;
// a quiet page is read whole, so that what is kept as done and the page's signs come from all of it.
// A place found on another page (another AI's tab of the same window, a page the tab went on to)
// is never read for this one.
PageRead ReadPage(const ElementPtr& document, const engine::EncodableMap& args, bool shown,
                  const AnswerSpot& spot) {
    PageRead read;
    read.responding =
        spot.places ? spot.places->answering().findRespondingControl(spot.automation, document, args, shown,
                                                                     read.respondingDetail, &read.control)
                    : FindRespondingControlIn(*document, AnsweringNamesArg(args), shown,
                                              read.respondingDetail, &read.control);
    const QString prompt = StringArg(&args, QStringLiteral("prompt"));
    const PageSignTexts signs = PageSignTextsArg(args);
    const AnswerPlaces::Key key = AnswerPlaces::keyOf(args);
    const AnswerPlace* place = spot.places ? spot.places->find(key) : nullptr;
    if (place && !(place->page && spot.automation.sameElement(*place->page, *document)))
        place = nullptr;
    if (read.responding && place) {
        if (std::optional<PageAnswer> answer = ReadAnswerAt(spot.automation, *place, signs)) {
            read.answer = std::move(*answer);
            HoldNoticeWhileWriting(read.answer, true);
            return read;
        }
    }
    read.answer = ReadAnswerAndSigns(*document, prompt, signs);
    HoldNoticeWhileWriting(read.answer, read.responding);
    if (read.answer.place.container)
        read.answer.place.page = document;
    if (spot.places)
        spot.places->keep(key, read.answer.place);
    return read;
}

// A tab shown just now may first be read as it was when it was hidden: its read counts once a
// second read agrees. One that keeps changing is still being written.
PageRead ConfirmedRead(const platform::Platform& desktop, const ProviderPageLook& look,
                       const engine::EncodableMap& args, AnswerPlaces* places) {
    constexpr int kMostReads = 4;
    const bool shown = !look.hidden() || look.shownForLook();
    const AnswerSpot spot{desktop.automation, places, look.window()};
    PageRead read = ReadPage(look.document(), args, shown, spot);
    if (!look.shownForLook())
        return read;
    for (int count = 1; count < kMostReads; ++count) {
        PollPause(desktop.clock, kConfirmPause);
        PageRead again = ReadPage(look.document(), args, shown, spot);
        const bool agreed = again == read;
        read = std::move(again);
        if (agreed)
            return read;
    }
    read.responding = true;
    read.respondingDetail = QStringLiteral("its text changed between reads");
    return read;
}

QString AnswerDetail(const PageAnswer& answer, bool responding, const QString& respondingDetail) {
    if (!answer.promptFound)
        return QStringLiteral("The prompt that was sent is not on the page");
    QString detail = answer.text.isEmpty()
                         ? QStringLiteral("No answer yet")
                         : QStringLiteral("Answer read: %1 characters").arg(answer.text.size());
    if (answer.cut)
        detail += QStringLiteral("; cut at %1 characters").arg(kAnswerTextCap);
    if (answer.unreadable)
        detail += QStringLiteral("; the browser gave no words for some of its text, shown as \uFFFD");
    if (responding)
        detail += QStringLiteral("; still answering (") + respondingDetail + u')';
    return detail;
}

engine::EncodableList LinksValue(const QList<AnswerLink>& links) {
    engine::EncodableList list;
    list.reserve(links.size());
    for (const AnswerLink& link : links)
        list.push_back(engine::EncodableMap{{QStringLiteral("text"), link.text},
                                            {QStringLiteral("address"), link.address}});
    return list;
}

}  // namespace

AnswerPlaces::Key AnswerPlaces::keyOf(const engine::EncodableMap& args) {
    const std::optional<std::int64_t> window = HandleArg(&args, QStringLiteral("expectedWindowHandle"));
    return Key{window ? WindowId(*window) : WindowId(0),
               ToLowerWide(StringArg(&args, QStringLiteral("name"))),
               StringArg(&args, QStringLiteral("prompt"))};
}

const AnswerPlace* AnswerPlaces::find(const Key& key) const {
    for (const Entry& entry : m_places)
        if (entry.key == key)
            return &entry.place;
    return nullptr;
}

void AnswerPlaces::keep(const Key& key, const AnswerPlace& place) {
    m_places.removeIf([&](const Entry& entry) { return entry.key == key; });
    if (!place.container || !place.page)
        return;
    if (m_places.size() >= kMost)
        m_places.removeFirst();
    m_places.append(Entry{key, place, {}});
}

void AnswerPlaces::keepAddress(const Key& key, const QString& address) {
    for (Entry& entry : m_places)
        if (entry.key == key)
            entry.address = address;
}

QString AnswerPlaces::addressOf(const Key& key) const {
    for (const Entry& entry : m_places)
        if (entry.key == key)
            return entry.address;
    return {};
}

namespace {

// The text so far of a page still writing, read where the last read found it, through what the last
// look kept of the page: nothing of the window or of the page before the answer is asked for.
std::optional<engine::EncodableMap> ReadWhileAnswering(const platform::Platform& desktop,
                                                       const engine::EncodableMap& args,
                                                       AnswerPlaces* places) {
    const AnswerPlaces::Key key = AnswerPlaces::keyOf(args);
    const AnswerPlace* place = places && key.window ? places->find(key) : nullptr;
    if (!place)
        return std::nullopt;
    const std::optional<AnsweringPage> page = places->answering().stillAnswering(desktop, args);
    // The place must be on the page the look found this AI writing on, or the page is looked at afresh.
    if (!page || !page->page || !place->page || !desktop.automation.sameElement(*place->page, *page->page))
        return std::nullopt;
    std::optional<PageAnswer> answer = ReadAnswerAt(desktop.automation, *place, PageSignTextsArg(args));
    if (!answer)
        return std::nullopt;
    HoldNoticeWhileWriting(*answer, true);
    const QString respondingDetail =
        QStringLiteral("PASS: AI responding control is visible: ") + page->controlName;
    engine::EncodableMap reply{{kObserved, true},
                               {kResponding, true},
                               {kText, answer->text},
                               {kDetail, AnswerDetail(*answer, true, respondingDetail)},
                               {kHidden, false},
                               {kLater, false},
                               {QStringLiteral("promptFound"), true},
                               {QStringLiteral("sign"), PageSignName(answer->sign)},
                               {QStringLiteral("signText"), answer->signText},
                               {QStringLiteral("openingNotice"), answer->openingNotice},
                               {QStringLiteral("address"), places->addressOf(key)},
                               {QStringLiteral("links"), LinksValue(answer->links)}};
    StampLook(desktop, reply);
    return reply;
}

}  // namespace

engine::EncodableMap ReadProviderResponse(const platform::Platform& desktop, const engine::EncodableMap& args,
                                          AnswerPlaces* places) {
    // A page its browser stopped updating is not read: what it shows is how it was when covered.
    if (std::optional<engine::EncodableMap> covered =
            CoveredWindowReply(desktop, args, places ? &places->answering() : nullptr))
        return *covered;
    if (std::optional<engine::EncodableMap> soFar = ReadWhileAnswering(desktop, args, places))
        return *soFar;
    AnsweringPages* kept = places ? &places->answering() : nullptr;
    const ProviderPageLook look(
        desktop, args, ProviderPageLook::showingFor(args, ProviderPageLook::Showing::WhenNeeded), kept);
    if (!look.document()) {
        engine::EncodableMap reply = NotRead(look.detail());
        StampLook(desktop, reply);
        reply[kHidden] = look.hidden();
        reply[kLater] = look.later();
        if (look.minimized())
            reply[QStringLiteral("minimized")] = true;
        if (look.offHost())
            reply[QStringLiteral("sign")] = QStringLiteral("offHost");
        return reply;
    }
    const PageRead read = ConfirmedRead(desktop, look, args, places);
    // So the next look at a page that writes on asks only after the page and this control.
    if (places && read.responding && !look.hidden() && read.control)
        places->answering().remember(desktop, args, look.document(), read.control);
    // The conversation's own address, kept with its answer: the page's where the browser tells it,
    // else the address bar of the window that shows it (Chromium's document tells an empty one).
    const std::optional<QString> told = look.document()->documentAddress();
    const QString address = told && !told->isEmpty() ? *told
                            : kept                   ? kept->addressBarText(desktop, look.window())
                                                     : ReadWindowAddressBar(desktop, look.window());
    if (places)
        places->keepAddress(AnswerPlaces::keyOf(args), address);
    engine::EncodableMap reply{{kObserved, true},
                               {kResponding, read.responding},
                               {kText, read.answer.text},
                               {kDetail, AnswerDetail(read.answer, read.responding, read.respondingDetail)},
                               {kHidden, look.hidden()},
                               {kLater, false},
                               {QStringLiteral("promptFound"), read.answer.promptFound},
                               {QStringLiteral("sign"), PageSignName(read.answer.sign)},
                               {QStringLiteral("signText"), read.answer.signText},
                               {QStringLiteral("openingNotice"), read.answer.openingNotice},
                               {QStringLiteral("address"), address},
                               {QStringLiteral("links"), LinksValue(read.answer.links)}};
    StampLook(desktop, reply);
    return reply;
}

}  // namespace vexa::runner
