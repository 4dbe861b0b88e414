#include "app/pages/about_vexa_ai_page.h"

#include "app/kit/app_language.h"
#include "app/ui/material_icons.h"
#include "app/ui/packaged_assets.h"
#include "app/ui/placeholder_page.h"
#include "app/ui/vexa_theme.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>

namespace vexa::app {

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

QLabel* textLabel(const QString& text, QWidget* parent, double headingFactor = 0) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The window sizes headings from its own text size, so they follow the font scale; until
    // it does, they are sized from the label's own font.
    if (headingFactor > 0) {
        label->setProperty("vexaHeadingFactor", headingFactor);
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * headingFactor);
        label->setFont(font);
    }
    return label;
}

// The start side of a line in the page's direction, whatever the direction of the text itself:
// an English text on an Arabic page still starts at the right.
Qt::Alignment startSide(bool rightToLeft) {
    return (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
}

// Centres `widget` in `column`, no wider than the page's content.
void addCentred(QVBoxLayout* column, QWidget* widget) {
    widget->setMaximumWidth(AboutVexaAiPage::kMaxContentWidth);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(widget, 100);
    row->addStretch(1);
    column->addLayout(row);
}

// A check in a filled circle, for the reasons list.
QPixmap checkCircle(const QColor& colour, int size) {
    if (MaterialIcons::shared().hasIcon(QStringLiteral("check_circle")))
        return MaterialIcons::shared().pixmap(QStringLiteral("check_circle"), size, colour);
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    QPainterPath circle;
    circle.addEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
    QPainterPath check;
    check.moveTo(s * 0.29, s * 0.51);
    check.lineTo(s * 0.43, s * 0.65);
    check.lineTo(s * 0.71, s * 0.37);
    QPen pen(Qt::black, s * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // The check is cut out of the circle, so it shows whatever lies beneath.
    const QPainterPath cut = QPainterPathStroker(pen).createStroke(check);
    painter.fillPath(circle.subtracted(cut), colour);
    return pixmap;
}

}  // namespace

// The logo and the taglines: side by side when there is room, else the logo above centred
// texts.
class AboutBanner final : public QWidget {
public:
    AboutBanner(const QList<QLabel*>& texts, QWidget* parent) : QWidget(parent), m_texts(texts) {
        setObjectName(QStringLiteral("about-banner"));
        m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_logo = new QLabel(this);
        m_logo->setObjectName(QStringLiteral("about-logo"));
        m_logo->setAlignment(Qt::AlignCenter);
        m_picture = QPixmap(AboutVexaAiPage::logoPath());
        m_textBox = new QWidget(this);
        m_textColumn = new QVBoxLayout(m_textBox);
        m_textColumn->setSpacing(6);
        for (QLabel* text : m_texts) {
            text->setParent(m_textBox);
            m_textColumn->addWidget(text);
        }
        m_layout->addWidget(m_logo);
        m_layout->addWidget(m_textBox, 1);
        setStacked(false);
    }

    bool stacked() const { return m_stacked; }
    QLabel* logo() const { return m_logo; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        setStacked(event->size().width() < AboutVexaAiPage::kStackedBannerBelow);
    }

private:
    void setStacked(bool stacked) {
        if (m_applied && m_stacked == stacked)
            return;
        m_applied = true;
        m_stacked = stacked;
        const QSize logoSize = stacked ? AboutVexaAiPage::kStackedLogoSize : AboutVexaAiPage::kWideLogoSize;
        m_logo->setFixedSize(logoSize);
        if (!m_picture.isNull()) {
            const qreal ratio = devicePixelRatioF();
            QPixmap scaled =
                m_picture.scaled(logoSize * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            scaled.setDevicePixelRatio(ratio);
            m_logo->setPixmap(scaled);
        }
        m_layout->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        m_layout->setSpacing(stacked ? 12 : AboutVexaAiPage::kLogoGap);
        m_layout->setAlignment(m_logo, stacked ? Qt::AlignHCenter : Qt::AlignVCenter);
        // Beside the logo the texts sit 10 pixels above its middle.
        m_textColumn->setContentsMargins(0, 0, 0, stacked ? 0 : 20);
        m_layout->setAlignment(m_textBox, stacked ? Qt::Alignment() : Qt::AlignVCenter);
        for (QLabel* text : std::as_const(m_texts))
            text->setAlignment(stacked ? Qt::AlignHCenter : startSide(isRightToLeft()));
    }

    QBoxLayout* m_layout = nullptr;
    QVBoxLayout* m_textColumn = nullptr;
    QWidget* m_textBox = nullptr;
    QLabel* m_logo = nullptr;
    QPixmap m_picture;
    QList<QLabel*> m_texts;
    bool m_stacked = false;
    bool m_applied = false;
};

QString AboutVexaAiPage::mainButtonLabel(const QString& language, bool inToolBox) {
    if (inToolBox)
        return AppLanguage::t(language, QStringLiteral("Return to ToolBox"), u("返回工具箱"), u("返回工具箱"),
                              QStringLiteral("Volver a Herramientas"));
    return AppLanguage::t(language, QStringLiteral("Continue to Chat Center"), u("繼續前往對話中心"),
                          u("继续前往对话中心"), QStringLiteral("Continuar al Chat Center"));
}

QString AboutVexaAiPage::t(const QString& english, const QString& traditionalChinese,
                           const QString& simplifiedChinese, const QString& spanish,
                           const std::optional<QString>& hindi, const std::optional<QString>& arabic,
                           const std::optional<QString>& urdu) const {
    return AppLanguage::t(m_args.language, english, traditionalChinese, simplifiedChinese, spanish, hindi,
                          arabic, urdu);
}

QStringList AboutVexaAiPage::reasons() const {
    return {
        t(u("Work effectively with one Primary AI."), u("與一個主要 AI 高效協作。"),
          u("与一个主要 AI 高效协作。"), u("Trabaje de forma eficaz con una IA principal.")),
        t(u("Consult additional AIs when different perspectives are valuable."),
          u("需要不同觀點時，諮詢其他 AI。"), u("需要不同观点时，咨询其他 AI。"),
          u("Consulte otras IA cuando sean valiosas otras perspectivas.")),
        t(u("Access leading AIs and specialized AI tools from one organized workspace."),
          u("從一個井然有序的工作空間使用領先的 AI 與專業 AI 工具。"),
          u("从一个井然有序的工作空间使用领先的 AI 和专业 AI 工具。"),
          u("Acceda a las IA líderes y a herramientas de IA especializadas desde un espacio de trabajo "
            "organizado.")),
        t(u("Access your existing free or paid AI subscriptions directly—VexaAI does not require API keys."),
          u("直接使用您現有的免費或付費 AI 訂閱——VexaAI 不需要 API 金鑰。"),
          u("直接使用您现有的免费或付费 AI 订阅——VexaAI 不需要 API 密钥。"),
          u("Acceda directamente a sus suscripciones de IA gratuitas o de pago: VexaAI no requiere claves de "
            "API.")),
        t(u("Experience each AI in its native interface, with the features provided by that AI service and "
            "your "
            "subscription."),
          u("在每個 AI 的原生介面中使用它，享有該 AI 服務與您的訂閱所提供的功能。"),
          u("在每个 AI 的原生界面中使用它，享有该 AI 服务和您的订阅所提供的功能。"),
          u("Use cada IA en su interfaz nativa, con las funciones que ofrecen ese servicio de IA y su "
            "suscripción.")),
        t(u("Keep notes, files, conversations, and project history organized locally."),
          u("在本機有條理地保存筆記、檔案、對話與專案歷程。"),
          u("在本地有条理地保存笔记、文件、对话和项目历史。"),
          u("Mantenga notas, archivos, conversaciones e historial de proyectos organizados localmente.")),
        t(u("Maintain continuity across sessions, days, and project phases."),
          u("在各工作階段、日子與專案階段之間保持連續性。"), u("在各会话、日期和项目阶段之间保持连续性。"),
          u("Mantenga la continuidad entre sesiones, días y fases del proyecto.")),
        t(u("Preserve important work in user-controlled files on your computer."),
          u("將重要工作保存在您電腦上由您掌控的檔案中。"), u("将重要工作保存在您电脑上由您掌控的文件中。"),
          u("Conserve el trabajo importante en archivos controlados por usted en su equipo.")),
        t(u("Quickly access frequently used files, folders, webpages, and applications."),
          u("快速存取常用的檔案、資料夾、網頁與應用程式。"),
          u("快速访问常用的文件、文件夹、网页和应用程序。"),
          u("Acceda rápidamente a archivos, carpetas, páginas web y aplicaciones de uso frecuente.")),
        t(u("Expand to additional AI providers and specialized tools as your needs grow."),
          u("隨著需求成長，擴展至更多 AI 供應商與專業工具。"),
          u("随着需求增长，扩展到更多 AI 提供商和专业工具。"),
          u("Amplíe a más proveedores de IA y herramientas especializadas a medida que crezcan sus "
            "necesidades.")),
    };
}

QString AboutVexaAiPage::logoPath() { return packagedAssetPath(kLogoAsset); }

AboutVexaAiPage::AboutVexaAiPage(AboutVexaAiPageArgs args, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)) {
    setObjectName(QStringLiteral("about-page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    outer->addWidget(m_scroll);
    m_scroll->setWidget(buildContent());
    applyColours();
}

void AboutVexaAiPage::setArgs(AboutVexaAiPageArgs args) {
    const bool newLanguage = args.language != m_args.language;
    m_args = std::move(args);
    if (!newLanguage) {
        m_main->setText(mainButtonLabel(m_args.language, m_args.inToolBox));
        return;
    }
    // Every text changes with the language: build the page again. The old content may hold the
    // button whose click brought us here, so it goes once that click is over.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(buildContent());
    applyColours();
}

bool AboutVexaAiPage::bannerStacked() const { return m_banner && m_banner->stacked(); }

QWidget* AboutVexaAiPage::buildContent() {
    setLayoutDirection(AppLanguage::textDirection(m_args.language));

    // Made inside the page, so everything below takes the page's direction from the start.
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("about-vexaai-page"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 24, 28, 32);
    column->setSpacing(24);

    addCentred(column, buildBanner(content));
    QFrame* card = buildCard(content);
    addCentred(column, card);
    column->addStretch(1);
    alignTexts(content, card);
    return content;
}

// The logo beside (or above) the name and the taglines.
AboutBanner* AboutVexaAiPage::buildBanner(QWidget* content) {
    QList<QLabel*> bannerTexts;
    auto* name = textLabel(QStringLiteral("VexaAI"), content, 2.4);
    name->setObjectName(QStringLiteral("about-name"));
    bannerTexts << name;
    bannerTexts << textLabel(t(u("The AI-Powered Work Center"), u("AI 驅動的工作中心"),
                               u("AI 驱动的工作中心"), u("El centro de trabajo impulsado por IA")),
                             content, 1.3);
    bannerTexts << textLabel(t(u("Work effectively with leading AIs and specialized AI tools."),
                               u("與領先的 AI 和專業 AI 工具高效協作。"),
                               u("与领先的 AI 和专业 AI 工具高效协作。"),
                               u("Trabaje de forma eficaz con las IA líderes y herramientas de IA "
                                 "especializadas.")),
                             content, 1.05);
    bannerTexts << textLabel(t(u("Keep your work connected across sessions, days, and projects."),
                               u("讓您的工作在各個工作階段、日子與專案之間保持連貫。"),
                               u("让您的工作在各个会话、日期和项目之间保持连贯。"),
                               u("Mantenga su trabajo conectado entre sesiones, días y proyectos.")),
                             content, 1.05);
    m_banner = new AboutBanner(bannerTexts, content);
    return m_banner;
}

// What VexaAI is, why to use it, where to learn more, and the two ways on.
QFrame* AboutVexaAiPage::buildCard(QWidget* content) {
    auto* card = new QFrame(content);
    card->setObjectName(QStringLiteral("about-card"));
    card->setProperty("vexaCard", true);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 22, 24, 24);
    cardLayout->setSpacing(12);

    addIntroduction(card, cardLayout);
    cardLayout->addSpacing(6);
    addReasons(card, cardLayout);
    cardLayout->addSpacing(6);
    addSitesText(card, cardLayout);
    addButtons(card, cardLayout);
    return card;
}

// The card's heading and the three paragraphs on what VexaAI is for.
void AboutVexaAiPage::addIntroduction(QFrame* card, QVBoxLayout* cardLayout) {
    cardLayout->addWidget(textLabel(
        t(u("About VexaAI"), u("關於 VexaAI"), u("关于 VexaAI"), u("Acerca de VexaAI")), card, 1.5));
    cardLayout->addWidget(textLabel(
        t(u("VexaAI is a unified work center for collaborating with leading AIs and specialized AI tools "
            "from one "
            "convenient workspace."),
          u("VexaAI 是一個統一的工作中心，讓您在一個便利的工作空間中與領先的 AI 和專業 AI 工具協作。"),
          u("VexaAI 是一个统一的工作中心，让您在一个便捷的工作空间中与领先的 AI 和专业 AI 工具协作。"),
          u("VexaAI es un centro de trabajo unificado para colaborar con las IA líderes y herramientas de IA "
            "especializadas desde un único espacio de trabajo práctico.")),
        card));
    cardLayout->addWidget(textLabel(
        t(u("Work productively with ChatGPT, Gemini, Claude, and your favorite AI while keeping your "
            "conversations, files, notes, projects, and important context organized under your control."),
          u("與 ChatGPT、Gemini、Claude 及您喜愛的 AI "
            "高效合作，同時將您的對話、檔案、筆記、專案與重要脈絡井然有序地"
            "掌握在自己手中。"),
          u("与 ChatGPT、Gemini、Claude 及您喜爱的 AI "
            "高效合作，同时将您的对话、文件、笔记、项目和重要上下文有条不紊地"
            "掌握在自己手中。"),
          u("Trabaje de forma productiva con ChatGPT, Gemini, Claude y su IA favorita, mientras mantiene sus "
            "conversaciones, archivos, notas, proyectos y contexto importante organizados bajo su control."),
          u("ChatGPT, Gemini, Claude और अपने पसंदीदा AI के साथ उत्पादक ढंग से काम करें, और अपनी बातचीत, फ़ाइलें, "
            "नोट्स, प्रोजेक्ट्स और महत्वपूर्ण संदर्भ अपने नियंत्रण में व्यवस्थित रखें।"),
          u("اعمل بإنتاجية مع ChatGPT و Gemini و Claude والذكاء الاصطناعي المفضل لديك، مع إبقاء محادثاتك "
            "وملفاتك "
            "وملاحظاتك ومشاريعك وسياقك المهم منظمةً تحت سيطرتك."),
          u("ChatGPT، Gemini، Claude اور اپنے پسندیدہ AI کے ساتھ پیداواری انداز میں کام کریں، اور اپنی "
            "گفتگو، "
            "فائلیں، نوٹس، پروجیکٹس اور اہم سیاق و سباق اپنے اختیار میں منظم رکھیں۔")),
        card));
    cardLayout->addWidget(textLabel(
        t(u("When additional perspectives are useful, VexaAI helps you consult multiple AIs while "
            "maintaining one "
            "Primary AI for your principal work. It also provides convenient access to specialized AI tools "
            "and "
            "other applications as your needs expand."),
          u("當需要更多觀點時，VexaAI 可協助您諮詢多個 AI，同時保留一個主要 AI "
            "處理您的主要工作。隨著需求擴展，"
            "它也讓您便捷地使用專業 AI 工具與其他應用程式。"),
          u("当需要更多观点时，VexaAI 可帮助您咨询多个 AI，同时保留一个主要 AI "
            "处理您的主要工作。随着需求扩展，"
            "它也让您便捷地使用专业 AI 工具和其他应用程序。"),
          u("Cuando otras perspectivas son útiles, VexaAI le ayuda a consultar varias IA mientras mantiene "
            "una IA "
            "principal para su trabajo central. También ofrece un acceso práctico a herramientas de IA "
            "especializadas y otras aplicaciones a medida que crecen sus necesidades.")),
        card));
}

// "Why use VexaAI?" and the reasons, each after its check mark.
void AboutVexaAiPage::addReasons(QFrame* card, QVBoxLayout* cardLayout) {
    cardLayout->addWidget(textLabel(t(u("Why use VexaAI?"), u("為什麼使用 VexaAI？"),
                                      u("为什么使用 VexaAI？"), u("¿Por qué usar VexaAI?")),
                                    card, 1.3));
    m_reasonIcons.clear();
    for (const QString& reason : reasons()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* icon = new QLabel(card);
        icon->setObjectName(QStringLiteral("about-reason-icon"));
        icon->setFixedSize(20, 20);
        m_reasonIcons << icon;
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* text = textLabel(reason, card);
        text->setObjectName(QStringLiteral("about-reason"));
        row->addWidget(text, 1);
        cardLayout->addLayout(row);
    }
}

// Where to learn more: the Corvanta website and video channel.
void AboutVexaAiPage::addSitesText(QFrame* card, QVBoxLayout* cardLayout) {
    auto* sites =
        textLabel(t(u("Learn more about VexaAI and other Corvanta projects on the Corvanta website, and "
                      "watch demonstrations "
                      "and tutorials on the Corvanta video channel."),
                    u("歡迎造訪 Corvanta 網站，進一步了解 VexaAI 及 Corvanta 的其他專案，並到 Corvanta "
                      "影片頻道觀看示範與教學。"),
                    u("欢迎访问 Corvanta 网站，进一步了解 VexaAI 及 Corvanta 的其他项目，并到 Corvanta "
                      "视频频道观看演示和教程。"),
                    u("Obtenga más información sobre VexaAI y otros proyectos de Corvanta en el sitio web de "
                      "Corvanta, y vea "
                      "demostraciones y tutoriales en el canal de vídeo de Corvanta."),
                    u("Corvanta की वेबसाइट पर VexaAI और Corvanta के अन्य प्रोजेक्ट्स के बारे में और जानें, और Corvanta के "
                      "वीडियो चैनल पर डेमो और ट्यूटोरियल देखें।"),
                    u("تعرّف على المزيد عن VexaAI ومشاريع Corvanta الأخرى على موقع Corvanta الإلكتروني، وشاهد "
                      "العروض التوضيحية "
                      "والدروس التعليمية على قناة الفيديو الخاصة بـ Corvanta."),
                    u("Corvanta کی ویب سائٹ پر VexaAI اور Corvanta کے دیگر پروجیکٹس کے بارے میں مزید جانیں، "
                      "اور Corvanta "
                      "کے ویڈیو چینل پر ڈیمو اور ٹیوٹوریلز دیکھیں۔")),
                  card);
    sites->setObjectName(QStringLiteral("about-vexaai-sites-text"));
    cardLayout->addWidget(sites);
}

// The main button and "Explore AI"; they only call the shell's callbacks.
void AboutVexaAiPage::addButtons(QFrame* card, QVBoxLayout* cardLayout) {
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_main = new QPushButton(mainButtonLabel(m_args.language, m_args.inToolBox), card);
    m_main->setObjectName(QStringLiteral("about-return"));
    m_main->setCursor(Qt::PointingHandCursor);
    markFilledButton(m_main);
    m_explore = new QPushButton(t(u("Explore AI"), u("探索 AI"), u("探索 AI"), u("Explorar IA")), card);
    m_explore->setObjectName(QStringLiteral("about-explore"));
    m_explore->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(m_main);
    buttons->addWidget(m_explore);
    buttons->addStretch(1);
    cardLayout->addSpacing(6);
    cardLayout->addLayout(buttons);
    connect(m_main, &QPushButton::clicked, this, [this] { runCallback(m_args.onReturn); });
    connect(m_explore, &QPushButton::clicked, this, [this] { runCallback(m_args.onExplorePage); });
}

// Every text of the card starts at the page's start side; on a right-to-left page every text
// reads right to left.
void AboutVexaAiPage::alignTexts(QWidget* content, QFrame* card) {
    const Qt::Alignment start = startSide(isRightToLeft());
    for (QLabel* label : card->findChildren<QLabel*>())
        label->setAlignment(start | Qt::AlignVCenter);
    if (isRightToLeft()) {
        // A plain label takes its reading direction from its first strong letter, so a
        // paragraph that opens with "VexaAI" would read left to right. The mark makes every
        // text of a right-to-left page read right to left.
        for (QLabel* label : content->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                label->setText(QChar(0x200F) + label->text());
    }
}

void AboutVexaAiPage::applyColours() {
    const VexaTheme theme = vexaThemeOf(this);
    const QPixmap check = checkCircle(theme.scheme.primary, 20);
    for (QLabel* icon : std::as_const(m_reasonIcons))
        icon->setPixmap(check);
    m_main->setIcon(
        MaterialIcons::shared().icon(QStringLiteral("chat_bubble"), 18, theme.filledButtonForeground));
    m_explore->setIcon(MaterialIcons::shared().icon(QStringLiteral("explore"), 18, theme.buttonForeground));
}

void AboutVexaAiPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new appearance reaches the page as a palette and a style change; colour the marks once
    // both are in.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        QTimer::singleShot(0, this, &AboutVexaAiPage::applyColours);
}

}  // namespace vexa::app
