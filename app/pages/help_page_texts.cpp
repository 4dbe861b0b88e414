// The words of the Help page. Kept apart from the page's widgets: this file changes with
// every release of the guide, the layout rarely.
#include "app/pages/help_page.h"

#include "app/kit/app_language.h"

namespace vexa::app {

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

QStringList list(std::initializer_list<const char*> items) {
    QStringList result;
    for (const char* item : items)
        result.append(QString::fromUtf8(item));
    return result;
}

// The guide's only translated section.
QString sharingText(const QString& language, const char* english, const char* traditional,
                    const char* simplified, const char* spanish) {
    return AppLanguage::t(language, s(english), s(traditional), s(simplified), s(spanish));
}

}  // namespace

const QStringList& HelpTexts::anchors() {
    static const QStringList all =
        list({"top", "interface-overview", "welcome", "quick-start", "chat-center", "ai-selection",
              "commands", "settings", "files", "sharing", "explore-ai", "vdraft", "vmarkup", "toolbox",
              "windows", "saving", "troubleshooting"});
    return all;
}

QString HelpTexts::title(const QString& language) {
    return AppLanguage::t(language, s("VexaAI Help"), s("VexaAI 說明"), s("VexaAI 帮助"),
                          s("Ayuda de VexaAI"));
}

QString HelpTexts::versionLine() { return s("VexaAI — Version 1.0 RC478 • September 2026"); }

const QList<HelpContentsEntry>& HelpTexts::contents() {
    static const QList<HelpContentsEntry> entries{
        {1, s("interface-overview"), s("Understanding the Work Center and Chat Center")},
        {2, s("welcome"), s("Welcome to VexaAI 1.0")},
        {3, s("quick-start"), s("Quick Start")},
        {4, s("chat-center"), s("Using Chat Center")},
        {5, s("ai-selection"), s("Selecting and Working with AIs")},
        {6, s("commands"), s("VexaAI Commands")},
        {7, s("settings"), s("Projects and Settings")},
        {8, s("files"), s("Files and Folders")},
        {9, s("sharing"), s("Sharing")},
        {10, s("explore-ai"), s("Explore AI")},
        {11, s("vdraft"), s("Vdraft")},
        {12, s("vmarkup"), s("Quick Markup (Vmarkup)")},
        {13, s("toolbox"), s("ToolBox and DOS Mode")},
        {14, s("windows"), s("VexaAI Windows and Clean Background")},
        {15, s("saving"), s("Saving and Continuing Your Work")},
        {16, s("troubleshooting"), s("Troubleshooting")},
    };
    return entries;
}

const QList<HelpOverviewRow>& HelpTexts::overviewRows() {
    static const QList<HelpOverviewRow> rows{
        {s("Main Work Center"),
         s("Chat Center | Settings | Comm Center | Files | Explore AI | ToolBox | Help | Hot Keys"),
         s("Opens or restores VexaAI’s major Level-2 working windows. H/V changes only the launcher "
           "orientation."),
         s("quick-start")},
        {s("Chat Identification and AI"),
         s("Chat/Note# | Chat/Note Tag | Save Tags | ChatGPT | Gemini | Claude"),
         s("Identifies the current record and shows selected AIs. The orange indicator identifies the AI "
           "left in "
           "the foreground after dispatch."),
         s("chat-center")},
        {s("Other Applications"), s("Configured companion applications | My Web | Special AI"),
         s("Provides configurable companion applications and browser fallbacks. Special AI may be selected "
           "as a "
           "dispatch destination; My Web is not."),
         s("ai-selection")},
        {s("Chat Center Actions"), s("Project context | Commands | Save | Send to AI | Share"),
         s("Shows the current work context and the main actions for sending, selecting AIs, and immediate "
           "sharing."),
         s("sharing")},
    };
    return rows;
}

QList<HelpSection> HelpTexts::sections(const QString& language) {
    QList<HelpSection> all;

    all.append(
        {s("welcome"),
         s("Welcome to VexaAI 1.0"),
         s("waving_hand|lightbulb"),
         list({"VexaAI is your AI collaboration and communication center. Work with one Primary AI and "
               "consult others when a second view is useful; keep reminders and share results from the same "
               "place.",
               "VexaAI works with the AI websites you already use. Open each AI website in your browser and "
               "sign in before you send a prompt from VexaAI."}),
         list({"Chats, notes, files and projects are kept locally on your computer.",
               "Vdraft is the writing workspace for text and tables.",
               "Vmarkup marks up, crops and arranges images.",
               "Your work is kept in Excel and document files that stay under your control."}),
         {}});

    all.append({s("quick-start"),
                s("Quick Start"),
                s("rocket_launch|chevron_right"),
                {},
                {},
                list({"Create a new project or open an existing one in Settings.",
                      "Open the AI websites you want to use in your browser and sign in.",
                      "Choose the AIs that receive your prompt with Select AI.",
                      "Pick a Smart Input mode: General, General + Personal, or Off.",
                      "Accept a suggestion by clicking it or pressing Tab; press Esc to dismiss suggestions.",
                      "Choose the AI that is left in the foreground after sending.",
                      "Type your prompt and press Enter or “Send to AI”.",
                      "Move through your saved work with Previous Chat and Next Chat.",
                      "Keep the complete session in a Word document with Save or Save As….",
                      "Save the session before you end your work."})});

    all.append({s("chat-center"),
                s("Using Chat Center"),
                s("chat|chat_bubble"),
                {},
                list({"Chat/Note# and Chat/Note Tag identify each chat or note record.",
                      "“Send to AI” and the Enter key use the same delivery.",
                      "The AI radio buttons choose the AI that stays in the foreground after sending.",
                      "“Select AI” chooses which AIs receive the prompt.",
                      "Previous Chat and Next Chat move through the records of the active Bridge workbook.",
                      "“Share Now…” opens local sharing; reminders and scheduled messages live in the Comm "
                      "Center.",
                      "Answers shows each AI’s answer side by side once it has been read back from its page; "
                      "“Collect answers” reads them again, and “Scroll together” moves the columns as one.",
                      "Each answer shows when it started and ended, or why none was read: no answer within "
                      "the wait set under Settings › Answers, or a page that could not be read.",
                      "“Compare in...” turns the answers read into a new prompt for the AI you pick, headed "
                      "by the instruction set in Settings; nothing is sent until you press “Send to AI”. "
                      "“Show differences...” sets two answers side by side with what differs marked."}),
                {}});

    all.append(
        {s("ai-selection"),
         s("Selecting and Working with AIs"),
         s("smart_toy|visibility"),
         list({"Work with one Primary AI and add other AIs only when you want another perspective."}),
         list(
             {"Sign in to each AI website before you send to it.",
              "AI Selection is the send list; the foreground radio button chooses the AI you see after "
              "sending.",
              "The four My AI workspaces open further AI applications outside the send list, each "
              "associated with a Primary AI browser workspace.",
              "A configured My AI button shows the application’s name; an unconfigured one shows “My AI 1” "
              "to “My AI 4”.",
              "Pay attention to delivery warnings and check the AI page when one appears.",
              "Special AI is a configurable destination for specialised work.",
              "My Web is a browser fallback; “Send to AI” is disabled while it is active.",
              "When automatic delivery is unavailable, use the manual-assisted path: paste the prompt in the "
              "AI page yourself."}),
         {}});

    all.append(
        {s("commands"),
         s("VexaAI Commands"),
         s("terminal"),
         list({"Commands start with a backslash. They are processed locally in VexaAI and are never sent to "
               "an AI."}),
         list({"\\Note followed by your text saves a private note with the next Note# and an editable "
               "NoteTag.",
               "\\Show lists all notes of the current Bridge.xlsx.",
               "\\Show \"word or phrase\" lists the notes that match.",
               "\\Tags lists all Chat/Note Tags with their numbers.",
               "\\Tags \"word or phrase\" lists the matching tags.",
               "\\View lets you choose and preview a saved ChatGPT, Gemini or Claude DOCX.",
               "\\Attach prepares a local file attachment.",
               "\\Instruction shows the local command instructions.", "\\Help shows the command list."}),
         {}});

    all.append({s("settings"),
                s("Projects and Settings"),
                s("settings"),
                {},
                list({"Create New Project: choose a location (your home folder or /), an optional folder and "
                      "a new project name.",
                      "A new project never overwrites an existing project folder.",
                      "Open Existing Project activates the folder you choose as the project itself.",
                      "Browse… opens the project folder in the file manager.",
                      "File/Folder Info shows where the project and its files are kept.",
                      "Appearance, Language and Font Size change only VexaAI.",
                      "They do not change the AI websites, your chats or your browser."}),
                {}});

    all.append({s("files"),
                s("Files and Folders"),
                s("folder"),
                {},
                list({"Browse Folders keeps up to five folder locations.",
                      "Browse Files keeps up to five file locations.",
                      "Specify fills an empty position; Open opens the location kept there.",
                      "Save keeps the folders where you save your work.", "Browse… opens the project folder.",
                      "Paths are remembered locally; nothing is uploaded to an AI.",
                      "An item that was moved or renamed must be specified again."}),
                {}});

    HelpSection sharing{s("sharing"),
                        sharingText(language, "Sharing", "分享與通訊", "分享与通信", "Compartir y comunicar"),
                        s("share|forum"),
                        {},
                        {},
                        {}};
    sharing.bullets = {
        sharingText(
            language,
            "The Comm Center is the home of Communication Profiles, reminders, scheduled messages and "
            "destinations.",
            "Comm Center 是通訊設定檔、提醒、排程訊息和目的地的所在。",
            "Comm Center 是通信配置文件、提醒、计划消息和目的地的所在。",
            "El Comm Center reúne los perfiles de comunicación, los recordatorios, los mensajes "
            "programados y los destinos."),
        sharingText(language, "“Share Now…” accepts the parts of a message in any order.",
                    "「Share Now…」可依任何順序接受訊息的各個部分。",
                    "“Share Now…”可按任意顺序接受消息的各个部分。",
                    "«Share Now…» acepta las partes de un mensaje en cualquier orden."),
        sharingText(
            language,
            "Reminder frequencies are Note only, Once, Hourly, Daily, Weekly, Monthly or a custom interval; "
            "VexaAI must keep running for alerts.",
            "提醒頻率有僅記事、一次、每小時、每天、每週、每月或自訂間隔；VexaAI 必須保持執行才能提醒。",
            "提醒频率有仅记事、一次、每小时、每天、每周、每月或自定义间隔；VexaAI 必须保持运行才能提醒。",
            "Las frecuencias de recordatorio son Solo nota, Una vez, Cada hora, Diaria, Semanal, Mensual o "
            "un intervalo personalizado; VexaAI debe seguir en ejecución para avisar."),
        sharingText(
            language,
            "The On/Off switch keeps a reminder without running it; “Received” stops only the current "
            "cycle.",
            "開/關切換可保留提醒而不執行；「已收到」只停止本次週期。",
            "开/关切换可保留提醒而不运行；“已收到”只停止本次周期。",
            "El interruptor Activado/Desactivado conserva un recordatorio sin ejecutarlo; «Recibido» solo "
            "detiene el ciclo actual."),
        sharingText(
            language,
            "E-mail has To, CC, BCC, subject, message and files, and goes through the default e-mail "
            "service, Gmail Web, Outlook Web or a custom e-mail website.",
            "電子郵件包含收件者、副本、密件副本、主旨、訊息和檔案，可透過預設電子郵件服務、Gmail 網頁版、"
            "Outlook 網頁版或自訂電子郵件網站傳送。",
            "电子邮件包含收件人、抄送、密送、主题、消息和文件，可通过默认电子邮件服务、Gmail 网页版、"
            "Outlook 网页版或自定义电子邮件网站发送。",
            "El correo tiene Para, CC, CCO, asunto, mensaje y archivos, y se envía mediante el servicio de "
            "correo predeterminado, Gmail Web, Outlook Web o un sitio de correo personalizado."),
        sharingText(
            language,
            "X, Facebook and WhatsApp share one Prepare, Continue, Review and Send/Post flow; VexaAI makes "
            "no claim that a message was delivered.",
            "X、Facebook 和 WhatsApp 使用相同的準備、繼續、檢閱和傳送/發佈流程；VexaAI 不保證訊息已送達。",
            "X、Facebook 和 WhatsApp 使用相同的准备、继续、审阅和发送/发布流程；VexaAI 不保证消息已送达。",
            "X, Facebook y WhatsApp comparten un mismo flujo de Preparar, Continuar, Revisar y "
            "Enviar/Publicar; VexaAI no afirma que el mensaje se haya entregado."),
        sharingText(
            language, "Sign in to the service first; VexaAI does not store sign-in information.",
            "請先登入該服務；VexaAI 不會儲存登入資訊。", "请先登录该服务；VexaAI 不会存储登录信息。",
            "Inicie sesión primero en el servicio; VexaAI no guarda la información de inicio de sesión."),
        sharingText(language, "Profile information stays on your computer.", "設定檔資訊保留在您的電腦上。",
                    "配置文件信息保留在您的电脑上。", "La información del perfil permanece en su equipo."),
    };
    all.append(sharing);

    all.append({s("explore-ai"),
                s("Explore AI"),
                s("explore"),
                list({"Explore AI is your guide to AI applications and the companies behind them."}),
                list({"“Open AI” visits the application, or brings its open browser tab to the front.",
                      "“Home” opens the company’s information page.",
                      "ChatGPT, Gemini and Claude also work from the Chat Center.",
                      "Other applications open directly for exploration.",
                      "Specialised AI applications will be added over time."}),
                {}});

    all.append(
        {s("vdraft"),
         s("Vdraft"),
         s("edit_note|edit"),
         {},
         list({"Vdraft is an editable writing workspace: Enter starts a new line and never sends.",
               "Font, Size, Style, Text color and BG format the selected text.",
               "Block BG, Text BG and Complete Canvas BG colour blocks, text and the whole canvas.",
               "Paste keeps formatting; Paste Text pastes plain text only.",
               "Tables copied from a browser become editable tables with row and column commands.",
               "Open PDF imports the embedded text; scanned files need OCR in another program.",
               "Open Image adds a picture; use Vmarkup to crop and annotate it.",
               "Undo, redo, select all, copy all, spelling, phrase suggestions and the personal dictionary "
               "are at hand."}),
         {}});

    all.append(
        {s("vmarkup"),
         s("Quick Markup (Vmarkup)"),
         s("draw|palette"),
         {},
         list(
             {"Open Image opens a picture; drag several files in to place them in a grid.",
              "Arrange Images: the output ratio is 16:9 by default and the arrangement 1 × 1.",
              "The canvas starts with Fit and Divider 0; switch between Fit and Fill.",
              "Ratios 16:9, 9:16, 4:5 and 1:1; grids 2×1, 1×2, 3×1, 1×3 and 2×2.",
              "Inner Gap 0 to 9 adds space between images only.",
              "A dropped image fills the nearest cell, centre-cropped and never stretched.",
              "Crop sits between Redo and Line, with free, square, 2×1, 1×2, 3×1 and 1×3 boundaries.",
              "Trim shows cyan guides per grid image, with Apply All Trims, Reset This, Reset All and Cancel "
              "Trim.",
              "Save PNG exports only what lies inside the canvas boundary."}),
         {}});

    all.append(
        {s("toolbox"),
         s("ToolBox and DOS Mode"),
         s("handyman"),
         {},
         list({"The ToolBox is a Level-2 window; Vdraft, Vmarkup and DOS Mode open from its first page.",
               "DOS Mode replaces the ToolBox window’s content and opens no second ToolBox.",
               "“Native DOS” opens a terminal, “File Manager” the file manager, “Open Example BAT” and "
               "“Edit BAT File...” the text editor; the BatchRun slots run their files in a terminal.",
               "The ToolBox top bar keeps Settings and Help within reach."}),
         {}});

    all.append(
        {s("windows"),
         s("VexaAI Windows and Clean Background"),
         s("desktop_windows"),
         {},
         list({"One program session runs: the Work Center is Level 1 and the major working areas are Level-2 "
               "windows.",
               "A top-bar destination restores its existing window instead of opening another.",
               "Child pages stay inside the window that owns them.",
               "Clean Background is controlled from the ToolBox and covers the first band of desktop icons.",
               "Clean Background has its own title bar and X; closing it hides it for the session, and it "
               "reopens from the ToolBox.",
               "H/V switches the launcher between horizontal and vertical."}),
         {}});

    all.append({s("saving"),
                s("Saving and Continuing Your Work"),
                s("save|folder"),
                {},
                list({"Bridge.xlsx holds the project’s chat records, chat names and private notes.",
                      "Previous Chat and Next Chat move through Bridge.xlsx.",
                      "Start New Bridge File archives the current workbook before creating a new one.",
                      "Request Summary helps you wrap up before a long session ends.",
                      "Save and Save As… keep the complete session in a DOCX named after the provider.",
                      "Keep an older VexaAI file until you have reviewed its contents."}),
                {}});

    all.append(
        {s("troubleshooting"),
         s("Troubleshooting"),
         s("build|help"),
         list({"For more information and updates, visit the VexaAI website at https://www.vexaai.com."}),
         list({"Check that the AI website is open and that you are signed in.",
               "When no ongoing session is found, open the AI manually and try again.",
               "Use Specify to repair a saved path that no longer works.",
               "When the project folder is unavailable, open or specify the project again in Settings.",
               "Treat an uncertain-delivery warning as unresolved: look at the AI page before you retry.",
               "When browser automation goes stale, close and reopen the browser or VexaAI; restart the "
               "computer only when necessary."}),
         {}});

    return all;
}

}  // namespace vexa::app
