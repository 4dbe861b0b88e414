#include "app/settings/settings_texts.h"

#include "app/kit/answer_texts.h"
#include "app/kit/app_language.h"

#include <QStringList>

namespace vexa::app::settings_texts {

namespace {

QString t(const QString& language, const char* english, const char* traditionalChinese,
          const char* simplifiedChinese, const char* spanish) {
    return AppLanguage::t(language, QString::fromUtf8(english), QString::fromUtf8(traditionalChinese),
                          QString::fromUtf8(simplifiedChinese), QString::fromUtf8(spanish));
}

}  // namespace

QList<AppearanceChip> appearanceChips(const QString& language) {
    return {{QStringLiteral("White"), t(language, "White", "白色", "白色", "Blanco")},
            {QStringLiteral("Black"), t(language, "Black", "黑色", "黑色", "Oscuro")},
            {QStringLiteral("Deep Green"), t(language, "Deep Green", "深綠色", "深绿色", "Verde oscuro")},
            {QStringLiteral("Deep Blue"), t(language, "Deep Blue", "深藍色", "深蓝色", "Azul oscuro")}};
}

QList<FontScaleChip> fontScaleChips(const QString& language) {
    return {
        {0.85, t(language, "Small", "小", "小", "Pequeño")},
        {0.9, t(language, "Comfortable", "舒適", "舒适", "Cómodo")},
        {1.0, t(language, "Medium (Default)", "中等（預設）", "中等（默认）", "Mediano (Predeterminado)")},
        {1.1, t(language, "Large", "大", "大", "Grande")},
        {1.2, t(language, "Extra Large", "特大", "特大", "Muy grande")}};
}

QString title(const QString& language) {
    return AppLanguage::t(language, QStringLiteral("Settings"), QStringLiteral("設定"),
                          QStringLiteral("设置"), QStringLiteral("Configuración"), QStringLiteral("सेटिंग्स"),
                          QStringLiteral("الإعدادات"), QStringLiteral("ترتیبات"));
}

QString savedNote(const QString& language) {
    return t(language, "Saved — Changes are saved automatically", "已儲存 — 變更會自動儲存",
             "已保存 — 更改会自动保存", "Guardado — Los cambios se guardan automáticamente");
}

QString notSavedNote(const QString& language) {
    return t(language, "Not saved — Your changes could not be saved yet", "未儲存 — 變更尚未能儲存",
             "未保存 — 更改尚未能保存", "No guardado — Los cambios aún no se pudieron guardar");
}

QString intro(const QString& language) {
    return t(language, "Manage the current project and choose how VexaAI looks.",
             "管理目前的專案，並選擇 VexaAI 的外觀。", "管理当前项目，并选择 VexaAI 的外观。",
             "Administre el proyecto actual y elija el aspecto de VexaAI.");
}

QString currentProject(const QString& language) {
    return t(language, "Current Project", "目前專案", "当前项目", "Proyecto actual");
}

QString projectDirectory(const QString& language) {
    return t(language, "Project Directory", "專案目錄", "项目目录", "Directorio del proyecto");
}

QString notSelected(const QString& language) {
    return t(language, "Not selected", "未選擇", "未选择", "No seleccionado");
}

QString createNewProject(const QString& language) {
    return t(language, "Create New Project…", "建立新專案…", "创建新项目…", "Crear proyecto nuevo…");
}

QString openExistingProject(const QString& language) {
    return t(language, "Open Existing Project…", "開啟現有專案…", "打开现有项目…",
             "Abrir proyecto existente…");
}

QString browse(const QString& language) { return t(language, "Browse…", "瀏覽…", "浏览…", "Examinar…"); }

QString fileFolderInfo(const QString& language) {
    return t(language, "File/Folder Info", "檔案/資料夾資訊", "文件/文件夹信息",
             "Información de archivos/carpetas");
}

QString more(const QString& language) { return t(language, "More…", "更多…", "更多…", "Más…"); }

QString projectPromptFiles(const QString& language) {
    return t(language, "Project Prompt Files", "專案提示檔", "项目提示文件",
             "Archivos de indicaciones del proyecto");
}

QString promptFile(const QString& language, int slot) {
    return t(language, "Prompt File", "提示檔", "提示文件", "Archivo de indicaciones") + u' ' +
           QString::number(slot);
}

QString choosePromptFile(const QString& language) {
    return t(language, "Choose an Excel prompt file", "選擇 Excel 提示檔", "选择 Excel 提示文件",
             "Elija un archivo de indicaciones de Excel");
}

QString selectPromptFile(const QString& language, int slot) {
    return t(language, "Select Prompt File", "選擇提示檔", "选择提示文件",
             "Seleccionar archivo de indicaciones") +
           u' ' + QString::number(slot);
}

QString promptFilesNote(const QString& language) {
    return t(language,
             "Prompt files belong to this project. Prompt File 1 is supplied by VexaAI; the others can be "
             "your own Excel workbooks.",
             "提示檔屬於此專案。提示檔 1 由 VexaAI 提供；其他可以是您自己的 Excel 活頁簿。",
             "提示文件属于此项目。提示文件 1 由 VexaAI 提供；其他可以是您自己的 Excel 工作簿。",
             "Los archivos de indicaciones pertenecen a este proyecto. VexaAI proporciona el archivo de "
             "indicaciones 1; los demás pueden ser sus propios libros de Excel.");
}

QString anyTimeNote(const QString& language) {
    return t(language,
             "A new project can be created or opened at any point. VexaAI automatically initializes its "
             "working files.",
             "隨時都可以建立或開啟新專案。VexaAI 會自動初始化其工作檔案。",
             "随时都可以创建或打开新项目。VexaAI 会自动初始化其工作文件。",
             "Puede crear o abrir un proyecto nuevo en cualquier momento. VexaAI inicializa "
             "automáticamente sus archivos de trabajo.");
}

QString appearance(const QString& language) {
    return t(language, "Appearance", "外觀", "外观", "Apariencia");
}

QString cleanBackground(const QString& language) {
    // The built-in Hindi, Arabic and Urdu tables lack this heading, so its forms come with it:
    // a right-to-left page would otherwise show an English heading at the left.
    return AppLanguage::t(language, QStringLiteral("Clean Background"), QStringLiteral("乾淨背景"),
                          QStringLiteral("干净背景"), QStringLiteral("Fondo limpio"),
                          QStringLiteral("साफ़ पृष्ठभूमि"), QStringLiteral("خلفية نظيفة"),
                          QStringLiteral("صاف پس منظر"));
}

QString yes(const QString& language) { return t(language, "Yes", "是", "是", "Sí"); }

QString noDefault(const QString& language) {
    return t(language, "No (Default)", "否（預設）", "否（默认）", "No (Predeterminado)");
}

QString cleanBackgroundNote(const QString& language) {
    return t(
        language,
        "A small theme-colored panel behind the upper VexaAI area reduces desktop-icon clutter in "
        "screenshots. It is movable, resizable, and can be closed temporarily with X.",
        "VexaAI 上方區域後面的小型主題色面板可減少螢幕截圖中的桌面圖示雜亂。它可以移動、調整大小，並可用 X "
        "暫時關閉。",
        "VexaAI 上方区域后面的小型主题色面板可减少屏幕截图中的桌面图标杂乱。它可以移动、调整大小，并可用 X "
        "暂时关闭。",
        "Un pequeño panel del color del tema detrás de la parte superior de VexaAI reduce el desorden de "
        "iconos del escritorio en las capturas. Se puede mover, cambiar de tamaño y cerrar temporalmente "
        "con X.");
}

QString fontSize(const QString& language) {
    return t(language, "Font Size", "字型大小", "字体大小", "Tamaño de fuente");
}

QString fontSizeNote(const QString& language) {
    // The desktop, not Windows, supplies the font here.
    return t(language,
             "VexaAI uses the standard font supplied by the desktop. Only its size needs to be selected.",
             "VexaAI 使用桌面提供的標準字型。只需選擇其大小。",
             "VexaAI 使用桌面提供的标准字体。只需选择其大小。",
             "VexaAI usa la fuente estándar del escritorio. Solo hay que elegir su tamaño.");
}

QString languageHeading(const QString& language) { return t(language, "Language", "語言", "语言", "Idioma"); }

// The answers' group comes with its Hindi, Arabic and Urdu forms: the built-in tables lack it.
QString answersHeading(const QString& language) {
    return AppLanguage::t(language, QStringLiteral("Answers"), QStringLiteral("回答"), QStringLiteral("回答"),
                          QStringLiteral("Respuestas"), QStringLiteral("उत्तर"), QStringLiteral("الإجابات"),
                          QStringLiteral("جوابات"));
}

QString answerWaitLabel(const QString& language) {
    return AppLanguage::t(language, QStringLiteral("Wait for each AI's answer up to (minutes)"),
                          QStringLiteral("每個 AI 回答的最長等待時間（分鐘）"),
                          QStringLiteral("每个 AI 回答的最长等待时间（分钟）"),
                          QStringLiteral("Esperar la respuesta de cada IA hasta (minutos)"),
                          QStringLiteral("हर AI के उत्तर की अधिकतम प्रतीक्षा (मिनट)"),
                          QStringLiteral("انتظار إجابة كل ذكاء اصطناعي حتى (دقائق)"),
                          QStringLiteral("ہر AI کے جواب کا زیادہ سے زیادہ انتظار (منٹ)"));
}

// Names the Chat Center's button as it shows in the language; in right-to-left text the name is
// isolated so its dots stay with it.
QString compareInstructionLabel(const QString& language) {
    const QString name = answer_texts::compareInName(language);
    return AppLanguage::t(language, QStringLiteral("Instruction of \"%1\""), QStringLiteral("「%1」的指示"),
                          QStringLiteral("“%1”的指令"), QStringLiteral("Instrucción de \"%1\""),
                          QStringLiteral("\"%1\" का निर्देश"), QStringLiteral("تعليمات «\u2068%1\u2069»"),
                          QStringLiteral("«\u2068%1\u2069» کی ہدایت"))
        .arg(name);
}

QString judgeRubricLabel(const QString& language) {
    const QString name = answer_texts::judgeInName(language);
    return AppLanguage::t(language, QStringLiteral("Rubric of \"%1\""), QStringLiteral("「%1」的評分準則"),
                          QStringLiteral("“%1”的评分准则"), QStringLiteral("Rúbrica de \"%1\""),
                          QStringLiteral("\"%1\" की मूल्यांकन कसौटी"), QStringLiteral("معايير «\u2068%1\u2069»"),
                          QStringLiteral("«\u2068%1\u2069» کے معیار"))
        .arg(name);
}

QString judgeOneConversationLabel(const QString& language) {
    return AppLanguage::t(
        language,
        QStringLiteral("Ask the judge's second order in the same conversation (otherwise in a new one)"),
        QStringLiteral("在同一對話中請評審以第二種順序評判（否則在新對話中）"),
        QStringLiteral("在同一对话中请评审以第二种顺序评判（否则在新对话中）"),
        QStringLiteral("Pedir al juez el segundo orden en la misma conversación (si no, en una nueva)"),
        QStringLiteral("निर्णायक से दूसरा क्रम उसी बातचीत में पूछें (अन्यथा नई बातचीत में)"),
        QStringLiteral("اطلب من الحكم الترتيب الثاني في المحادثة نفسها (وإلا ففي محادثة جديدة)"),
        QStringLiteral("منصف سے دوسری ترتیب اسی گفتگو میں پوچھیں (ورنہ نئی گفتگو میں)"));
}

QString restoreDefault(const QString& language) {
    return AppLanguage::t(language, QStringLiteral("Restore default"), QStringLiteral("還原預設值"),
                          QStringLiteral("恢复默认值"), QStringLiteral("Restablecer valor predeterminado"),
                          QStringLiteral("डिफ़ॉल्ट पुनर्स्थापित करें"), QStringLiteral("استعادة الافتراضي"),
                          QStringLiteral("ڈیفالٹ بحال کریں"));
}

QString initializeTitle(const QString& language) {
    return t(language, "Initialize This Folder?", "要初始化此資料夾嗎？", "要初始化此文件夹吗？",
             "¿Inicializar esta carpeta?");
}

QString initializeText(const QString& language) {
    return t(language,
             "This folder does not appear to contain VexaAI working files. Open it and initialize the "
             "required files?",
             "此資料夾似乎不含 VexaAI 工作檔案。要開啟它並初始化所需的檔案嗎？",
             "此文件夹似乎不含 VexaAI 工作文件。要打开它并初始化所需的文件吗？",
             "Esta carpeta no parece contener archivos de trabajo de VexaAI. ¿Abrirla e inicializar los "
             "archivos necesarios?");
}

QString cancel(const QString& language) { return t(language, "Cancel", "取消", "取消", "Cancelar"); }

QString initializeAndOpen(const QString& language) {
    return t(language, "Initialize and Open", "初始化並開啟", "初始化并打开", "Inicializar y abrir");
}

QString projectFolderExists(const QString& language) {
    return t(
        language,
        "This project folder already exists. Choose another project name or use “Open Existing Project.”",
        "此專案資料夾已存在。請選擇其他專案名稱，或使用「開啟現有專案」。",
        "此项目文件夹已存在。请选择其他项目名称，或使用“打开现有项目”。",
        "Esta carpeta de proyecto ya existe. Elija otro nombre de proyecto o use “Abrir proyecto "
        "existente”.");
}

QString subfolderRefused(const QString& lowerCaseName) {
    return QStringLiteral("Please select the main project folder, not its %1 subfolder.").arg(lowerCaseName);
}

QString createdText(const QString& projectName) {
    return QStringLiteral("Project: ") + projectName +
           QStringLiteral("\n\nWould you like to open this project now?");
}

QString projectFileInfo() {
    static const QStringList blocks = {
        QStringLiteral("VexaAI creates these items only when they are first needed. Unused projects do not "
                       "receive empty files or folders."),
        QStringLiteral("PROJECT DIRECTORY"),
        QStringLiteral("VexaAI Project Guide.docx\nExplains the generated files and folders using the actual "
                       "user-selected project name and path. Keep with the project."),
        QStringLiteral("FOLDERS (inside Project/VexaAI)"),
        QStringLiteral("Attachments\nFiles associated with chats and project work. Keep unless deliberately "
                       "removed by the user."),
        QStringLiteral("Backup\nBackup copies of important project files. Keep."),
        QStringLiteral(
            "Knowledge\nUser reference material for project and future search capabilities. Keep."),
        QStringLiteral("SessionQ&A\nComplete AI chat-session documents and their indexes."),
        QStringLiteral(
            "Temp\nTemporary VexaAI working files. Its contents may be cleared when VexaAI is closed."),
        QStringLiteral("SUPPORTED WORKBOOKS AND LOGS"),
        QStringLiteral("Bridge.xlsx\nThe active Chat#, Chat Name, prompt, and private-note workbook. Keep."),
        QStringLiteral(
            "Bridge_Backup*.xlsx and dated Bridge files\nArchived chats and notes from earlier Bridge "
            "workbooks. Keep unless reviewed and intentionally consolidated."),
        QStringLiteral("AI_Providers.xlsx\nAI provider directory and configuration. Keep."),
        QStringLiteral("AI_Technical.xlsx\nProvider-specific connection and testing information. Keep."),
        QStringLiteral("AI_Summary.xlsx\nProvider summary and qualification information. Keep."),
        QStringLiteral("Settings.xlsx\nProject-specific VexaAI settings. Keep."),
        QStringLiteral(
            "VexaAI_Traffic_*.xlsx\nReadable traffic-testing observations for the stated collection "
            "period. Keep when Traffic testing is used."),
        QStringLiteral(
            "VexaAI_Traffic_*_Events.csv\nDetailed raw traffic events and diagnostic evidence. Keep "
            "when Traffic testing is used."),
        QStringLiteral("RETENTION RULE"),
        QStringLiteral(
            "When uncertain, keep the file. Older or incomplete files may contain important chats, "
            "notes, settings, or diagnostic evidence."),
    };
    return blocks.join(QStringLiteral("\n\n"));
}

}  // namespace vexa::app::settings_texts
