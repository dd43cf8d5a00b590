/*
 * Checks the Qt resource bundle: theme images and their sizes, fonts, translations, the style
 * sheet template, and the sheet that buildStyleSheet makes from it. Helpers read raw resource
 * bytes and load the default colours from theme.ini into a key-to-value map. Another helper builds
 * the sheet for one reading direction, and a fourth pulls the url(...) targets out of a sheet. The
 * widget test installs a message handler that fills a list at file scope and sets an
 * application-wide style sheet. It clears the list before each use and resets both the handler and
 * the sheet afterwards, so later tests start from a plain application.
 */
#include "ui/framework/StyleSheet.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTranslator>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <string>

namespace {

// The theme root handed to buildStyleSheet. Because of its trailing slash, every path joined to it
// with "/" carries a doubled slash, and the tests expect that form in built URLs.
const QString ThemeFolder = "://defaulttheme/";
// The template holds the $VAR_ colour names, the direction words $ltr, $left and $right, and the
// ":/theme/" prefixes that buildStyleSheet replaces.
const QString Template = ":/stylesheet/stylesheets/TarnwickKSU_desk.qss";

QByteArray resourceBytes(const QString& path)
{
    QFile file(path);
    // A missing or unreadable resource yields an empty array, which the template tests reject with
    // their emptiness checks.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QMap<QString, QString> defaultThemeColours()
{
    QMap<QString, QString> colours;
    // allKeys returns group-qualified keys, such as the "Theme/A" form used in the
    // replacement-order test. Each value is kept as a string.
    QSettings theme(":/defaulttheme/common/theme.ini", QSettings::IniFormat);
    for (const QString& key : theme.allKeys()) {
        colours.insert(key, theme.value(key).toString());
    }
    return colours;
}

// Builds the complete sheet for "ltr" or "rtl" from the bundled template, the default colours and
// ThemeFolder.
QString builtStyleSheet(const QString& direction)
{
    return buildStyleSheet(QString::fromUtf8(resourceBytes(Template)), defaultThemeColours(), ThemeFolder,
                           direction);
}

QStringList urlsOf(const QString& styleSheet)
{
    QStringList urls;
    // Captures what lies between "url(" and ")", dropping optional whitespace and one pair of
    // quotes. For example, url( "a/b.png" ) gives a/b.png.
    const QRegularExpression url(R"re(url\(\s*"?([^")]*)"?\s*\))re");
    auto it = url.globalMatch(styleSheet);
    while (it.hasNext()) {
        urls.append(it.next().captured(1));
    }
    return urls;
}

// Files below a resource folder, relative to it.
QSet<QString> filesBelow(const QString& folder)
{
    QSet<QString> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // mid(folder.size() + 1) strips the folder and the slash after it, so
        // ":/defaulttheme/ltr/icons/x.png" gives "icons/x.png". The two direction folders can then
        // be compared by relative name.
        files.insert(it.next().mid(folder.size() + 1));
    }
    return files;
}

// Theme files that the program's code names (through the theme path rule).
const char* const CommonFiles[] = {
    "TarnwickKSU.png",
    "logo.png",
    "about_logo.png",
    "icon_information.png",
    "icon_information_dark.png",
    "icon_information_large.png",
    "icon_bullet_empty.png",
    "icon_bullet_full.png",
    "firefox.png",
    "theme.ini",
    "DroidSans.ttf",
    "DroidSansArabic.ttf",
    "DroidSans-Bold.ttf",
};

// Lists images that each direction folder must hold: eight fixed files plus a plain and a
// "_selected" icon for each of the 15 rows, 38 names in all.
QStringList directionFiles()
{
    QStringList files = {"icons/icon_question.png", "icons/icon_error.png",
                         "icons/icon_correct.png",  "icons/icon_wrong.png",
                         "other/step1of3.png",      "other/step2of3.png",
                         "other/step3of3.png",      "buttons/button_token_active.png"};
    const QStringList rows = {
        "icon_token_absent",           "icon_token_blocked",
        "icon_token_operational",      "icon_token_uninitialized",
        "icon_object_other",           "icon_object_certificate",
        "icon_object_acertificate",    "icon_object_public_key",
        "icon_object_private_key",     "icon_certificate_private_key",
        "icon_certificate_public_key", "icon_digital_id_token",
        "icon_digital_id_computer",    "icon_certificate_token",
        "icon_certificate_computer",
    };
    for (const QString& row : rows) {
        files << "icons/" + row + ".png"
              << "icons/" + row + "_selected.png";
    }
    return files;
}

} // namespace

TEST(ResourceBundleTest, EveryThemeFileTheCodeNamesIsThereInBothDirections)
{
    // Every common file must open both through the doubled-slash path and through the plain one.
    for (const char* name : CommonFiles) {
        // The theme folder "://defaulttheme/" gives paths with a doubled "/"; both forms open.
        EXPECT_TRUE(QFile::exists(ThemeFolder + "/common/" + name)) << name;
        EXPECT_TRUE(QFile::exists(QString(":/defaulttheme/common/") + name)) << name;
    }
    // Each direction file must decode as an image in both ltr and rtl; existing as a file is not
    // enough.
    for (const QString& name : directionFiles()) {
        for (const char* direction : {"ltr", "rtl"}) {
            const QString path = ThemeFolder + "/" + direction + "/" + name;
            EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
        }
    }
    // Both direction folders hold exactly the same names.
    EXPECT_EQ(filesBelow(":/defaulttheme/ltr"), filesBelow(":/defaulttheme/rtl"));
    // A floor on the count: two emptied folders would still compare equal above, but this check
    // makes them fail.
    EXPECT_GE(filesBelow(":/defaulttheme/ltr").size(), 60);

    // "common/logo" is found by the image reader through its suffix.
    EXPECT_FALSE(QPixmap(ThemeFolder + "/common/logo").isNull());
    // Paths that forms use directly.
    EXPECT_FALSE(QPixmap(":/defaulttheme/defaulttheme/common/TarnwickKSU.png").isNull());
    // A second resource path to the first step image, outside the defaulttheme folder.
    EXPECT_FALSE(QPixmap(":/ltr/step1of3.png").isNull());
}

// Each listed image must have exactly the pixel size given; the failure message names its path.
TEST(ResourceBundleTest, ImagesHaveTheSizesTheirWidgetsUse)
{
    const struct
    {
        const char* path;
        QSize size;
    } images[] = {
        {"ltr/buttons/button_token_active.png", {64, 64}},
        {"rtl/buttons/button_help_selected.png", {64, 64}},
        {"ltr/icons/icon_object_certificate.png", {24, 12}},
        {"rtl/icons/icon_digital_id_token_selected.png", {24, 12}},
        {"ltr/icons/icon_question.png", {20, 20}},
        {"rtl/icons/icon_error.png", {20, 20}},
        {"common/icon_information.png", {20, 20}},
        {"common/icon_information_large.png", {50, 50}},
        {"common/firefox.png", {50, 50}},
        {"ltr/buttons/button_import.png", {27, 27}},
    };
    for (const auto& image : images) {
        EXPECT_EQ(QImage(ThemeFolder + image.path).size(), image.size) << image.path;
    }
    // Images whose meaning follows the reading direction are mirrored, the others are equal.
    const QImage ltrKey(":/defaulttheme/ltr/icons/icon_certificate_private_key.png");
    // The rtl key icon must equal the ltr one flipped left to right and must also differ from it,
    // so a symmetric picture would fail. The error icon must be identical in both folders.
    EXPECT_EQ(QImage(":/defaulttheme/rtl/icons/icon_certificate_private_key.png"),
              ltrKey.mirrored(true, false));
    EXPECT_NE(QImage(":/defaulttheme/rtl/icons/icon_certificate_private_key.png"), ltrKey);
    EXPECT_EQ(QImage(":/defaulttheme/rtl/icons/icon_error.png"),
              QImage(":/defaulttheme/ltr/icons/icon_error.png"));
}

// The set of $VAR_ names found must equal these twelve exactly, so an added or dropped variable
// fails. Names are compared as spelled in the template.
TEST(ResourceBundleTest, StyleSheetTemplateUsesTheTwelveThemeVariables)
{
    const QString templateText = QString::fromUtf8(resourceBytes(Template));
    ASSERT_FALSE(templateText.isEmpty());

    QSet<QString> variables;
    // Matches "$VAR_" followed by capital letters and underscores; a digit or a lower-case letter
    // ends the name.
    const QRegularExpression variable(R"(\$VAR_[A-Z_]+)");
    auto it = variable.globalMatch(templateText);
    while (it.hasNext()) {
        variables.insert(it.next().captured(0));
    }
    const QSet<QString> twelve = {
        "$VAR_ALARM_COLOR_MEDIUM",    "$VAR_ALARM_FONTCOLOR",          "$VAR_DISAPLEDITEM_FONTCOLOR",
        "$VAR_PRIMARY_COLOR_DARK",    "$VAR_PRIMARY_COLOR_MEDIUM",     "$VAR_PRIMARY_COLOR_VERYLIGHT",
        "$VAR_PRIMARY_FONTCOLOR",     "$VAR_SECONDAY_COLOR_DARK",      "$VAR_SECONDAY_COLOR_LIGHT",
        "$VAR_SECONDAY_COLOR_MEDIUM", "$VAR_SECONDAY_COLOR_VERYLIGHT", "$VAR_SELECTEDTREEITEM_FONTCOLOR",
    };
    EXPECT_EQ(variables, twelve);
    // The direction words and the theme prefix must be present, or buildStyleSheet would have
    // nothing of that kind to replace.
    for (const char* word : {"$ltr/", "$left", "$right", ":/theme/"}) {
        EXPECT_TRUE(templateText.contains(word)) << word;
    }

    // The object names that the forms give and the style sheet must address.
    for (const char* name : {"#tokensRadioButton",
                             "#digitalIDsRadioButton",
                             "#selfEnrollRadioButton",
                             "#renewalRadioButton",
                             "#preferencesRadioButton",
                             "#tasksRadioButton",
                             "#helpRadioButton",
                             "#dialogMainFrame",
                             "#dialogUpperFrame",
                             "#dialogLowerFrame",
                             "#okButton",
                             "#cancelButton",
                             "#saveButton",
                             "#verifyButton",
                             "#viewCertificateButton",
                             "#fileButton",
                             "#fileEdit",
                             "#customLabelEdit",
                             "#installButton",
                             "#uninstallButton",
                             "#menuListWidget",
                             "#freeFrame"}) {
        // Checks only that each object name appears somewhere in the template text, not that a
        // rule for it takes effect.
        EXPECT_TRUE(templateText.contains(name)) << name;
    }
}

// Walks the built style sheet of each direction: every image it names exists in the bundle and
// comes from that direction's folder, and nothing is left unreplaced.
TEST(ResourceBundleTest, EveryImageTheStyleSheetNamesExists)
{
    for (const char* direction : {"ltr", "rtl"}) {
        SCOPED_TRACE(direction);
        // The opposite direction: no URL in this direction's sheet may point into its folder.
        const QString other = QString(direction) == "ltr" ? "rtl" : "ltr";
        const QString sheet = builtStyleSheet(direction);
        // No "$" may survive the build, so every variable and direction word must have been
        // replaced, and no ":/theme/" prefix may remain.
        EXPECT_FALSE(sheet.contains('$'));
        EXPECT_FALSE(sheet.contains(":/theme/"));

        const QStringList urls = urlsOf(sheet);
        // At least 25 URLs, so a template that lost its url() entries fails instead of passing
        // with an empty loop.
        EXPECT_GE(urls.size(), 25);
        for (const QString& url : urls) {
            // For rtl, each URL must start with "://defaulttheme//rtl/", the doubled slash coming
            // from ThemeFolder.
            EXPECT_TRUE(url.startsWith(ThemeFolder + "/" + direction + "/")) << url.toStdString();
            EXPECT_FALSE(url.contains("/" + other + "/")) << url.toStdString();
            EXPECT_TRUE(QFile::exists(url)) << url.toStdString();
            EXPECT_FALSE(QImage(url).isNull()) << url.toStdString();
        }
        // The section button picture must be among the URLs, since the widget test below measures
        // it.
        EXPECT_TRUE(urls.contains(ThemeFolder + "/" + direction + "/buttons/button_token_active.png"));
    }
}

namespace {

// Filled by collectWarnings while it is installed. The list is shared at file scope, so each use
// clears it first.
QStringList styleSheetWarnings;

// Keeps messages that are neither debug nor info and whose text mentions parse, style or property,
// ignoring case.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Qt reports a sheet it cannot parse, or a property it does not know, with these words.
    if (type != QtDebugMsg && type != QtInfoMsg &&
        (message.contains("parse", Qt::CaseInsensitive) || message.contains("style", Qt::CaseInsensitive) ||
         message.contains("property", Qt::CaseInsensitive))) {
        styleSheetWarnings.append(message);
    }
}

} // namespace

// Qt parses the built sheet without complaint, and the direction words reach the widgets.
TEST(ResourceBundleTest, BuiltStyleSheetAppliesInBothDirections)
{
    // The warning collector does see a sheet that Qt cannot parse.
    {
        // Self-check: an unclosed rule must produce at least one collected message, otherwise an
        // empty list later would prove nothing.
        styleSheetWarnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
        qApp->setStyleSheet("QFrame { color: red; ");
        QFrame probe;
        // Polishing applies the application sheet to the widget, which is when Qt parses it and
        // reports problems.
        probe.ensurePolished();
        // The previous handler is restored before the assertion, so a failure does not leave the
        // collector installed.
        qInstallMessageHandler(previous);
        qApp->setStyleSheet(QString());
        ASSERT_FALSE(styleSheetWarnings.isEmpty());
    }

    for (const char* direction : {"ltr", "rtl"}) {
        SCOPED_TRACE(direction);
        styleSheetWarnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
        qApp->setStyleSheet(builtStyleSheet(direction));

        QWidget window;
        window.setObjectName("centralWidget");
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Below the top band's picture, where the window's own background shows.
        layout->addSpacing(205);
        auto* frame = new QFrame(&window);
        frame->setObjectName("dialogMainFrame");
        frame->setFixedSize(100, 60);
        layout->addWidget(frame);
        auto* button = new QRadioButton(&window);
        button->setObjectName("tokensRadioButton");
        layout->addWidget(button);
        auto* ok = new QPushButton("OK", &window);
        ok->setObjectName("okButton");
        layout->addWidget(ok);
        auto* tree = new QTreeWidget(&window);
        new QTreeWidgetItem(tree, QStringList{"row"});
        layout->addWidget(tree);
        window.show();
        window.ensurePolished();
        // Grabbing renders the whole window into an image, so colours can be sampled at exact
        // points.
        const QImage windowImage = window.grab().toImage();
        // The handler is removed only after the grab, so warnings raised while painting are
        // collected too.
        qInstallMessageHandler(previous);

        EXPECT_TRUE(styleSheetWarnings.isEmpty()) << styleSheetWarnings.join('\n').toStdString();
        EXPECT_FALSE(windowImage.isNull());

        // The frame takes the medium primary colour; its one rounded corner is on the leading side,
        // where the window's very light background shows through.
        const QColor medium("#09798F");
        const QColor veryLight("#dbdee3");
        const QRect area = frame->geometry();
        EXPECT_EQ(windowImage.pixelColor(area.center()), medium);
        const QPoint left = area.topLeft();
        const QPoint right = area.topRight();
        const bool ltr = QString(direction) == "ltr";
        // In ltr, the top-left pixel shows the background (the rounded corner) and the top-right
        // pixel shows the fill; rtl swaps them. This proves that $left and $right were exchanged.
        EXPECT_EQ(windowImage.pixelColor(ltr ? left : right), veryLight);
        EXPECT_EQ(windowImage.pixelColor(ltr ? right : left), medium);

        // The top band's picture lies at the top of the central widget at its own size.
        const QImage band(ThemeFolder + "/" + direction + "/backgrounds/background_top.png");
        // Pixels at (4,4) and (4,200) must equal the band image's own pixels, so the band is drawn
        // unscaled from the window's top-left corner. Row 200 still lies above the 205-pixel
        // spacing.
        EXPECT_EQ(windowImage.pixelColor(4, 4), band.pixelColor(4, 4));
        EXPECT_EQ(windowImage.pixelColor(4, 200), band.pixelColor(4, 200));

        // The section button is exactly its picture.
        EXPECT_EQ(button->minimumSize(), QSize(64, 64));
        EXPECT_EQ(button->maximumSize(), QSize(64, 64));
        const QImage picture(ThemeFolder + "/" + direction + "/buttons/button_token_active.png");
        // Both images are converted to the same pixel format before the centre pixel (32,32) is
        // compared.
        EXPECT_EQ(button->grab().toImage().convertToFormat(QImage::Format_ARGB32).pixelColor(32, 32),
                  picture.convertToFormat(QImage::Format_ARGB32).pixelColor(32, 32));
        // Cleared so that later tests start without an application style sheet.
        qApp->setStyleSheet(QString());
    }
}

// The first quoted font-family in the template must be "Noto Sans". Each bundled font file must
// register exactly one family whatever its file name, and the bold file shares the regular family.
TEST(ResourceBundleTest, FontsCarryTheFamilyTheStyleSheetNames)
{
    const QRegularExpression family(R"re(font-family:\s*"([^"]+)")re");
    const QString named = family.match(QString::fromUtf8(resourceBytes(Template))).captured(1);
    EXPECT_EQ(named, "Noto Sans");

    const struct
    {
        const char* file;
        const char* family;
    } fonts[] = {
        {"DroidSans.ttf", "Noto Sans"},
        {"DroidSansArabic.ttf", "Noto Sans Arabic"},
        {"DroidSans-Bold.ttf", "Noto Sans"},
    };
    for (const auto& font : fonts) {
        const int id = QFontDatabase::addApplicationFont(ThemeFolder + "/common/" + font.file);
        // addApplicationFont returns -1 when the file cannot be loaded as a font; the later checks
        // would then be meaningless.
        ASSERT_NE(id, -1) << font.file;
        EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{font.family}) << font.file;
    }
    EXPECT_TRUE(QFontDatabase().isSmoothlyScalable("Noto Sans"));
}

// Each language loads from the bundle by base name and folder. pt, br and ar give a fixed text for
// one message; nl loads but translates nothing, so its expected text is empty.
TEST(ResourceBundleTest, TranslationsLoadFromTheBundle)
{
    const char* const source = "Missing PKCS11 component (0x%1).";
    const struct
    {
        const char* language;
        QString expected; // empty: no translation, English stays
    } translations[] = {
        {"pt", "Falta o componente PKCS11 (0x%1)."},
        {"br", "Componente PKCS11 ausente (0x%1)."},
        {"ar", QString::fromUtf8("مكوّن PKCS11 مفقود (0x%1).")},
        {"nl", ""},
    };
    for (const auto& translation : translations) {
        SCOPED_TRACE(translation.language);
        EXPECT_TRUE(QFile::exists(
            QString(":/translations/translations/spreadsheet_%1.qm").arg(translation.language)));
        QTranslator translator;
        ASSERT_TRUE(
            translator.load(QString("spreadsheet_") + translation.language, ":/translations/translations"));
        EXPECT_EQ(translator.translate("QObject", source), translation.expected);
        // emptiness must follow the table: the nl file holds no translations, and each of the
        // others holds some.
        EXPECT_EQ(translator.isEmpty(), translation.expected.isEmpty());
    }
    QTranslator missing;
    // A base name without a language must not resolve to any file in the folder.
    EXPECT_FALSE(missing.load("spreadsheet_", ":/translations/translations"));
}

// The enrolment's refusals and successes and the question before a root joins the trusted roots
// reach the user in each finished language, with every placeholder the code fills kept.
TEST(ResourceBundleTest, TheEnrolmentsRefusalsAndTheRootQuestionAreTranslated)
{
    const struct
    {
        const char* context;
        const char* source;
    } messages[] = {
        {"Features", "The Root certificate was not added to your Root store."},
        {"Features", "The server sent more than one certificate for your key pair. Nothing was stored. Please contact "
                     "your RA."},
        {"Features", "The certificate the server issued for your key pair has already expired. Nothing was stored. "
                     "Please contact your RA."},
        {"Features", "A CA certificate in the chain of your certificate has expired (0x%1). Nothing was stored. "
                     "Please contact your RA."},
        {"Features", "The CA certificate '%1' in the chain of your certificate has expired: it ended on %2 (0x%3). "
                     "Nothing was stored. Please contact your RA."},
        {"Features", "The signature of the CA certificate '%1' in the chain of your certificate does not verify "
                     "(0x%2). Nothing was stored. Please contact your RA."},
        {"Features", "The certificate '%1' in the chain of your certificate is not allowed to sign certificates "
                     "(0x%2). Nothing was stored. Please contact your RA."},
        {"Features", "The server sent a longer chain than can be checked: the search for the chain of your "
                     "certificate stops at %1 CA certificates. Nothing was stored. Please contact your RA."},
        {"Features", "The server sent more CA certificates than can be checked: the search for the chain of your "
                     "certificate stops after following %1 ways up from it to their end. Nothing was stored. Please "
                     "contact your RA."},
        {"Features", "Your certificate was imported successfully. It is valid from %1."},
        {"Features", "Your certificate chain was imported successfully. Your certificate is valid from %1."},
        {"Features", "The process finished successfully. Your certificate is in your personal store. It is valid "
                     "from %1."},
        {"Features", "The certificate the server issued for your key pair is a CA certificate, not one for you. "
                     "Nothing was stored. Please contact your RA."},
        {"Features", "The CA certificates the server sent do not make up the chain of your certificate (0x%1). "
                     "Nothing was stored. Please contact your RA."},
        {"Features", "The server sent no certificate for your key pair. Nothing was stored. Please contact your RA."},
        {"Features", "The token was removed before the process ended. Please insert it and start again."},
        {"Features", "The token's information cannot be read (0x%1). Please contact your RA."},
        {"Renewal", "The password of your request is now the pass phrase you have just chosen."},
        {"RootCertificateQuestion", "Add a trusted root certificate?"},
        {"RootCertificateQuestion", "Thumbprint (SHA-1):"},
        {"RootCertificateQuestion", "Name in the certificate (not checked):"},
        {"RootCertificateQuestion",
         "Compare the thumbprint with the one your RA gives you: whether the certificate really comes from the CA it "
         "names cannot be checked here. Once it is added to your trusted root certificates, every certificate that "
         "this CA issues is trusted. Do you want to add this certificate?"},
        {"RootCertificateQuestion", "Yes"},
        {"RootCertificateQuestion", "No"},
        {"QObject", "The server sent a reply larger than %1 MiB, which no answer of the server needs; it was "
                    "refused. Please try again. If the error persists, contact your RA."},
        {"QObject", "The proxy did not accept the user name and password. Please check them in the proxy settings."},
        {"QObject", "The authentication is required!"},
    };
    for (const char* language : {"ar", "pt", "br"}) {
        QTranslator translator;
        // Only ar, pt and br are checked; nl is left out because it ships empty.
        ASSERT_TRUE(translator.load(QString("spreadsheet_") + language, ":/translations/translations"));
        for (const auto& message : messages) {
            SCOPED_TRACE(std::string(language) + " " + message.source);
            const QString translated = translator.translate(message.context, message.source);
            EXPECT_FALSE(translated.isEmpty());
            for (const char* placeholder : {"%1", "%2"}) {
                // Compares only whether %1 and %2 appear, not how often or in which order; %3 is
                // not checked.
                EXPECT_EQ(translated.contains(placeholder), QString(message.source).contains(placeholder));
            }
        }
    }
}

// In a build without a configured CA folder, the CA resource folder is empty. No file under the
// four folders may contain the PEM text "PRIVATE KEY".
TEST(ResourceBundleTest, ProductionBundleEmbedsNoCaAndNoKey)
{
    // Without a configured CA folder the bundle trusts nothing of its own.
    EXPECT_TRUE(QDir(":/ca_certificates/ca_certificates").entryList(QDir::Files).isEmpty());
    for (const char* folder : {":/defaulttheme", ":/stylesheet", ":/translations", ":/ca_certificates"}) {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            EXPECT_FALSE(resourceBytes(path).contains("PRIVATE KEY")) << path.toStdString();
        }
    }
}

// Direction words swap only for the exact value "rtl", so "RTL" is treated as ltr. $ltr becomes
// the folder plus "/" plus the direction, with the doubled slash. Only keys under "Theme/" are
// used, so $VAR_Other stays. Keys go in ascending order: "$VAR_A" is replaced first, which turns
// "$VAR_AB" into "redB".
TEST(ResourceBundleTest, BuildStyleSheetReplacesInTheDocumentedOrder)
{
    const QMap<QString, QString> colours = {{"Theme/A", "red"}, {"Theme/AB", "blue"}, {"Other/A", "green"}};
    const struct
    {
        const char* templ;
        const char* direction;
        const char* expected;
    } cases[] = {
        {"padding-$left: 1px; border-$right: 0;", "ltr", "padding-left: 1px; border-right: 0;"},
        {"padding-$left: 1px; border-$right: 0;", "rtl", "padding-right: 1px; border-left: 0;"},
        {"url(:/theme/$ltr/buttons/x.png)", "rtl", "url(://defaulttheme//rtl/buttons/x.png)"},
        {"url(:/theme/$ltr/buttons/x.png)", "ltr", "url(://defaulttheme//ltr/buttons/x.png)"},
        {"url(:/theme/$ltr/x.png)", "RTL", "url(://defaulttheme//ltr/x.png)"},
        // Keys go in ascending order, so a name that extends another is replaced by the shorter one.
        {"$VAR_A $VAR_AB", "ltr", "red redB"},
        {"$VAR_Other", "ltr", "$VAR_Other"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(buildStyleSheet(c.templ, colours, ThemeFolder, c.direction), c.expected) << c.templ;
    }
}
