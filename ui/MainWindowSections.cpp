// The section buttons of the top band and the menu list with its commands, shortcuts and enable
// rules.

#include "ui/MainWindow.h"

#include "ui_MainWindow.h"

#include <QListWidgetItem>
#include <QMetaObject>
#include <QShortcut>

#include "crypto/QSystemCertificate.h"
#include "foundation/Configuration.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/TokenInformation.h"
#include "ui/MenuRules.h"
#include "ui/SectionArc.h"
#include "ui/TokenRowStatus.h"
#include "ui/framework/Shortcuts.h"

namespace {

// Tag passed to TRACE_SCOPE in every traced method below.
constexpr int Category = ModeBasic;
// A menu row, and the room above and below the rows.
constexpr int MenuRowHeight = 28;
// fitMenuHeight sizes the list as MenuRowHeight per listed row plus this: ten listed rows give 28
// * 10 + 30 = 310 pixels, and an empty list, as in Tasks, gives 30.
constexpr int MenuExtraHeight = 30;

// Which section button owns a command: a click runs a command only while its section is shown.
enum class Section
{
    Token,
    DigitalIDs,
    Preferences,
    // No entry in Commands carries Tasks, so while the Tasks button is checked a list click never
    // runs a command.
    Tasks,
    Help,
    // Chosen through the hidden objectRadioButton in on_menuListWidget_clicked, not through a
    // button in Sections.
    Objects,
};

// One row of the Commands table. The id is stored in each list item's Qt::UserRole, so a click or
// a shortcut maps back to this row through findCommand.
struct MenuCommand
{
    int id;
    const char* text;     // translated in the context "MainWindow"
    const char* key;      // "Actions/" key that must be "on" for the command to be listed; null: always
    const char* shortcut; // null: none
    // on_menuListWidget_clicked compares this with the checked section button and drops the click
    // when they differ.
    Section section;
    const char* slot; // the window's slot that runs the command
};

// clang-format off
const MenuCommand Commands[] = {
    {0, QT_TRANSLATE_NOOP("MainWindow", "List Token Objects"), "Actions/ListTokenObjectsAction", "Ctrl+L", Section::Token, "onMenu_Token_ListTokenObjects"},
    {1, QT_TRANSLATE_NOOP("MainWindow", "List Attribute Certifcates"), "Actions/ListTokenAttrCertsAction", "Ctrl+K", Section::Token, "onMenu_Token_ListTokenAttrCerts"},
    {2, QT_TRANSLATE_NOOP("MainWindow", "Initialize Token"), "Actions/InitializeTokenAction", "Ctrl+I", Section::Token, "onMenu_Token_InitializeToken"},
    {3, QT_TRANSLATE_NOOP("MainWindow", "Wipe Token"), "Actions/WipeTokenAction", "Ctrl+W", Section::Token, "onMenu_Token_WipeToken"},
    {4, QT_TRANSLATE_NOOP("MainWindow", "Recycle Token"), "Actions/RecycleTokenAction", "Ctrl+R", Section::Token, "onMenu_Token_RecycleToken"},
    {5, QT_TRANSLATE_NOOP("MainWindow", "Dump Token Contents"), "Actions/DumpTokenContentsAction", "Ctrl+D", Section::Token, "onMenu_Token_DumpTokenContents"},
    {6, QT_TRANSLATE_NOOP("MainWindow", "Show Token Information"), "Actions/ShowTokenInformationAction", "Ctrl+V", Section::Token, "onMenu_Token_ShowTokenInformation"},
    {7, QT_TRANSLATE_NOOP("MainWindow", "Manage PIN/PUK"), "Actions/ManagePINPUKAction", "Ctrl+M", Section::Token, "onMenu_Token_ManagePINPUK"},
    {8, QT_TRANSLATE_NOOP("MainWindow", "Query Unknown Token"), "Actions/QueryUnknownTokenAction", "Ctrl+Q", Section::Token, "onMenu_Token_QueryUnknownToken"},
    {9, QT_TRANSLATE_NOOP("MainWindow", "Change PIN Timeout"), "Actions/ChangePINTimeoutAction", "Ctrl+O", Section::Token, "onMenu_Token_ChangePINTimeoutAction"},
    {10, QT_TRANSLATE_NOOP("MainWindow", "Show Digital ID Details"), "Actions/ShowDigitalIDDetailsAction", "Ctrl+V", Section::DigitalIDs, "onMenu_DigitalIDs_ShowDigitalIDDetails"},
    {11, QT_TRANSLATE_NOOP("MainWindow", "Transfer Digital ID"), "Actions/TransferDigitalIDAction", "Ctrl+T", Section::DigitalIDs, "onMenu_DigitalIDs_TransferDigitalIDtoToken"},
    {12, QT_TRANSLATE_NOOP("MainWindow", "Delete Digital ID"), "Actions/DeleteDigitalIDAction", "Del", Section::DigitalIDs, "onMenu_DigitalIDs_DeleteDigitalID"},
    {13, QT_TRANSLATE_NOOP("MainWindow", "Check Expiration"), "Actions/CheckExpirationAction", "Ctrl+X", Section::DigitalIDs, "onMenu_DigitalIDs_CheckExpiration"},
    {14, QT_TRANSLATE_NOOP("MainWindow", "Export Digital ID"), "Actions/ExportDigitalIDAction", "Ctrl+E", Section::DigitalIDs, "onMenu_DigitalIDs_ExportDigitalID"},
    {15, QT_TRANSLATE_NOOP("MainWindow", "Configure Firefox"), "Actions/ConfigureFirefoxAction", nullptr, Section::Preferences, "onMenu_Preferences_ConfigureFirefox"},
    {16, QT_TRANSLATE_NOOP("MainWindow", "Version Info"), "Actions/VersionInfoAction", "Ctrl+V", Section::Help, "onMenu_Help_VersionInfo"},
    {17, QT_TRANSLATE_NOOP("MainWindow", "About"), "Actions/AboutVendorAction", nullptr, Section::Help, "onMenu_Help_AboutVendor"},
    {18, QT_TRANSLATE_NOOP("MainWindow", "About Tarnwick"), nullptr, nullptr, Section::Help, "onMenu_Help_AboutTarnwick"},
    {19, QT_TRANSLATE_NOOP("MainWindow", "Show Private Objects"), "Actions/ShowPrivateObjectsAction", "Ctrl+P", Section::Objects, "onMenu_Object_ShowPrivateObjects"},
    {20, QT_TRANSLATE_NOOP("MainWindow", "Import Digital ID"), "Actions/ImportDigitalIDAction", "Ctrl+I", Section::Objects, "onMenu_Object_ImportDigitalID"},
    {21, QT_TRANSLATE_NOOP("MainWindow", "Import Certificate"), "Actions/ImportCertificateAction", "Ctrl+C", Section::Objects, "onMenu_Object_ImportCertificateOrCertificateChain"},
    {22, QT_TRANSLATE_NOOP("MainWindow", "Delete Object"), "Actions/DeleteObjectAction", "Del", Section::Objects, "onMenu_Object_DeleteObject"},
    {23, QT_TRANSLATE_NOOP("MainWindow", "Edit Label"), "Actions/EditLabelAction", "F2", Section::Objects, "onMenu_Object_EditLabel"},
    {24, QT_TRANSLATE_NOOP("MainWindow", "Show Details"), "Actions/ShowCertificateDetailsAction", "Ctrl+V", Section::Objects, "onMenu_Object_ShowCertificateDetails"},
    {25, QT_TRANSLATE_NOOP("MainWindow", "Save Object"), "Actions/SaveObjectAction", "Ctrl+S", Section::Objects, "onMenu_Object_SaveObject"},
    {26, QT_TRANSLATE_NOOP("MainWindow", "Register in Windows"), "Actions/RegisterCertificateWinAction", "Ctrl+R", Section::Objects, "onMenu_Object_RegisterCertificateWin"},
    {27, QT_TRANSLATE_NOOP("MainWindow", "Import Attribute Certificate"), "Actions/ImportAttributesCertificateAction", "Ctrl+I", Section::Objects, "onMenu_ACertificate_ImportAttributesCertificate"},
    {30, QT_TRANSLATE_NOOP("MainWindow", "Configure Proxy"), "Actions/ProxyConfigurationAction", nullptr, Section::Preferences, "onMenu_Preferences_ProxyConfiguration"},
};
// clang-format on

// The Token section lists its commands in this order.
const int TokenMenu[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 7};

// Linear search by id, not by array index: ids skip 28 and 29, so id 30 sits at index 28. An
// unknown id gives nullptr, and every caller checks for it.
const MenuCommand* findCommand(int id)
{
    for (const MenuCommand& command : Commands) {
        if (command.id == id) {
            return &command;
        }
    }
    return nullptr;
}

// One button of the top band, read by setUpSections.
struct SectionButton
{
    const char* key;
    // Pointer to a member of Ui_MainWindow, resolved against m_ui in setUpSections, so the table
    // needs no window instance.
    QRadioButton* Ui_MainWindow::*button;
    const char* shortcut;
    const char* tooltip; // translated in the context "MainWindow"
    const char* slot;
};

// In the order the buttons are placed on the arc.
const SectionButton Sections[] = {
    {"Menus/TokenMenu", &Ui_MainWindow::tokensRadioButton, "Alt+T", QT_TRANSLATE_NOOP("MainWindow", "Tokens"),
     "on_tokensRadioButton_clicked"},
    {"Menus/DigitalIDsMenu", &Ui_MainWindow::digitalIDsRadioButton, "Alt+D",
     QT_TRANSLATE_NOOP("MainWindow", "Digital IDs"), "on_digitalIDsRadioButton_clicked"},
    {"Menus/SelfEnrollMenu", &Ui_MainWindow::selfEnrollRadioButton, "Alt+C",
     QT_TRANSLATE_NOOP("MainWindow", "Self enrollment"), "on_selfEnrollRadioButton_clicked"},
    {"Menus/RenewalMenu", &Ui_MainWindow::renewalRadioButton, "Alt+R",
     QT_TRANSLATE_NOOP("MainWindow", "Renewal"), "on_renewalRadioButton_clicked"},
    {"Menus/PreferencesMenu", &Ui_MainWindow::preferencesRadioButton, "Alt+I",
     QT_TRANSLATE_NOOP("MainWindow", "Preferences"), "on_preferencesRadioButton_clicked"},
    {"Menus/TasksMenu", &Ui_MainWindow::tasksRadioButton, "Alt+S", QT_TRANSLATE_NOOP("MainWindow", "Tasks"),
     "on_tasksRadioButton_clicked"},
    {"Menus/HelpMenu", &Ui_MainWindow::helpRadioButton, "Alt+H", QT_TRANSLATE_NOOP("MainWindow", "Help"),
     "on_helpRadioButton_clicked"},
};

// Only the exact text "on" counts; any other value the configuration returns, an empty one
// included, means off.
bool isOn(const char* key)
{
    return getConfigurationValue(QLatin1String(key)) == QLatin1String("on");
}

// For example "Tokens" with the Alt+T shortcut becomes "Tokens ... (" followed by the key text
// shortcutKeyText gives and ")".
QString withShortcut(const QString& text, const QShortcut* shortcut)
{
    return text + QStringLiteral(" ... (") + shortcutKeyText(shortcut) + QLatin1Char(')');
}

} // namespace

// Each Sections entry whose "Menus/" key is on is kept in shown, gets a window-wide shortcut that
// runs its slot by name, and gets a tooltip. Entries whose key is off are hidden and left out of
// shown, so the arc packs only the visible buttons, in table order.
void MainWindow::setUpSections()
{
    TRACE_SCOPE(Category);
    QList<QRadioButton*> shown;
    for (const SectionButton& section : Sections) {
        // Applies the pointer to member to the generated UI object to reach the real button.
        QRadioButton* button = m_ui.get()->*section.button;
        if (!isOn(section.key)) {
            button->hide();
            continue;
        }
        shown.append(button);
        // A section whose page this build lacks keeps the current section chosen when clicked.
        if (metaObject()->indexOfSlot((QByteArray(section.slot) + "()").constData()) < 0) {
            // A radio button that is not checkable does not take the check when clicked, so the
            // section shown before stays checked.
            button->setCheckable(false);
        }
        // Parented to the window, which owns it. It is kept in m_sectionShortcuts, not
        // m_menuShortcuts, so resetShortcuts never deletes it and updateMenu never disables it.
        auto* shortcut = new QShortcut(keySequenceFromString(QLatin1String(section.shortcut)), this);
        shortcut->setContext(Qt::WindowShortcut);
        m_sectionShortcuts.append(shortcut);
        // The slot name points into the static Sections table, so the captured pointer stays valid
        // for as long as the shortcut lives.
        const char* slot = section.slot;
        // runSlot checks the slot exists first, so a section without a page only logs a debug line
        // when its shortcut is pressed.
        connect(shortcut, &QShortcut::activated, this, [this, slot] { runSlot(slot); });
        button->setToolTip(withShortcut(tr(section.tooltip), shortcut));
    }

    // The labels are mirrored before the buttons are packed, so both use the same direction.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    if (rightToLeft) {
        mirrorTopBand();
    }
    // The positions are matched to shown by index, so places[i] is where the i-th visible button
    // in Sections order goes.
    const QVector<QPoint> places = SectionArc::pack(shown.size(), rightToLeft);
    for (int i = 0; i < shown.size(); ++i) {
        shown[i]->move(places[i]);
        // Tab reaches the band, where the style sheet rings the section the keyboard is on; a click
        // leaves the keyboard where it was.
        shown[i]->setFocusPolicy(Qt::TabFocus);
    }
}

// Moves the four top-band labels to their mirrored x through SectionArc and keeps each label's y.
void MainWindow::mirrorTopBand()
{
    for (QWidget* label :
         {static_cast<QWidget*>(m_ui->mainStatusLabel), static_cast<QWidget*>(m_ui->mainStatusIcon),
          static_cast<QWidget*>(m_ui->mainAreaLabel), static_cast<QWidget*>(m_ui->currentMenuLabel)}) {
        label->move(SectionArc::mirroredLabelX(label->x(), label->width()), label->y());
    }
}

// Builds the no-argument signature, for example "showAboutVendor" becomes "showAboutVendor()". It
// returns false with a debug log when the window has no such slot. Otherwise it returns what
// invokeMethod reports. Every command and About page in this file is reached this way.
bool MainWindow::runSlot(const char* name)
{
    const QByteArray signature = QByteArray(name) + "()";
    if (metaObject()->indexOfSlot(signature.constData()) < 0) {
        LOG_DEBUG << "This build offers no command " << QLatin1String(name);
        return false;
    }
    // DirectConnection runs the slot before runSlot returns.
    return QMetaObject::invokeMethod(this, name, Qt::DirectConnection);
}

// Used by the menu shortcuts. Unknown ids are ignored and runSlot's result is dropped. Unlike a
// list click, there is no section check here: updateMenu only decides whether the shortcut is
// enabled.
void MainWindow::runMenuCommand(int id)
{
    if (const MenuCommand* command = findCommand(id)) {
        runSlot(command->slot);
    }
}

// A non-null key replaces the table's shortcut. With a null key the table's shortcut is used, and
// when that is null too no shortcut is made. The new shortcut starts enabled until updateMenu next
// runs.
void MainWindow::addCommandShortcut(int id, const char* key)
{
    const MenuCommand* command = findCommand(id);
    if (command == nullptr) {
        return;
    }
    if (key == nullptr) {
        key = command->shortcut;
    }
    if (key == nullptr) {
        return;
    }
    auto* shortcut = new QShortcut(keySequenceFromString(QLatin1String(key)), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, id] { runMenuCommand(id); });
    // Keyed by command id, so addMenuItem and updateMenu can find the shortcut of a listed row.
    m_menuShortcuts.insert(id, shortcut);
}

// An empty key always lists the row. A non-empty key lists it only when its configuration value is
// "on". The tooltip shows the shortcut only when it already exists, which is why the section
// methods add shortcuts before items.
void MainWindow::addMenuItem(const QString& text, int id, const QString& key)
{
    if (!key.isEmpty() && getConfigurationValue(key) != QLatin1String("on")) {
        return;
    }
    // The list owns the item from here on.
    auto* item = new QListWidgetItem(text, m_ui->menuListWidget);
    // A command with no registered shortcut gives null here, and the tooltip is then the bare
    // text.
    const QShortcut* shortcut = m_menuShortcuts.value(id);
    item->setToolTip(shortcut != nullptr ? withShortcut(text, shortcut) : text);
    // Stored as uint and read back with toUInt by the click handler and by updateMenu.
    item->setData(Qt::UserRole, static_cast<uint>(id));
}

// tr uses the "MainWindow" context that QT_TRANSLATE_NOOP marked in the table. A null table key
// becomes an empty QString, so About Tarnwick (id 18) is always listed.
void MainWindow::addCommand(int id)
{
    const MenuCommand* command = findCommand(id);
    if (command == nullptr) {
        return;
    }
    addMenuItem(tr(command->text), id, command->key != nullptr ? QLatin1String(command->key) : QString());
}

// Deletes only the per-command shortcuts and then clears the map, so updateMenu and addMenuItem
// never reach a deleted one. The section shortcuts stay.
void MainWindow::resetShortcuts()
{
    qDeleteAll(m_menuShortcuts);
    m_menuShortcuts.clear();
}

void MainWindow::fitMenuHeight()
{
    m_ui->menuListWidget->setFixedHeight(MenuRowHeight * m_ui->menuListWidget->count() + MenuExtraHeight);
}

// Runs in order: clear the list and the old shortcuts, add every shortcut before any item so
// tooltips can show keys, switch to page 0, then let updateMenu set enable states and shortcut
// states.
void MainWindow::on_tokensRadioButton_clicked()
{
    TRACE_SCOPE(Category);
    m_ui->tokensRadioButton->setChecked(true);
    m_ui->currentMenuLabel->setText(tr("Token"));
    m_ui->menuListWidget->resetItems();
    resetShortcuts();
    for (int id : TokenMenu) {
        // A row whose configuration key is off still gets its shortcut here, but updateMenu leaves
        // that shortcut disabled because no listed row carries its id.
        addCommandShortcut(id);
    }
    for (int id : TokenMenu) {
        addCommand(id);
    }
    m_ui->mainStackedWidget->setCurrentIndex(0);
    m_ui->mainAreaLabel->setText(tr("Tokens"));
    updateMenu();
    m_ui->tokensTreeWidget->setFocus();
}

void MainWindow::on_preferencesRadioButton_clicked()
{
    TRACE_SCOPE(Category);
    m_ui->preferencesRadioButton->setChecked(true);
    // Page 5 of the stacked widget is the Preferences page.
    m_ui->mainStackedWidget->setCurrentIndex(5);
    m_ui->currentMenuLabel->setText(tr("Preferences"));
    m_ui->mainAreaLabel->setText(tr("Preferences"));
    m_ui->menuListWidget->resetItems();
    // Configure Firefox and Configure Proxy. Neither has a table shortcut, so no shortcuts are
    // added for them.
    for (int id : {15, 30}) {
        addCommand(id);
    }
    // The previous section's shortcuts stay, disabled: none of their commands is listed.
    updateMenu();
}

// Leaves the menu list empty. updateMenu then disables every per-command shortcut and shrinks the
// list to its extra height.
void MainWindow::on_tasksRadioButton_clicked()
{
    TRACE_SCOPE(Category);
    m_ui->tasksRadioButton->setChecked(true);
    showTokens();
    m_ui->currentMenuLabel->setText(tr("Tasks"));
    m_ui->menuListWidget->resetItems();
    updateMenu();
}

// Among the Help commands only Version Info (16) has a table shortcut, Ctrl+V. The rows are listed
// as About, About Tarnwick, then Version Info. About depends on AboutVendorAction and Version Info
// on VersionInfoAction.
void MainWindow::showHelpSection()
{
    TRACE_SCOPE(Category);
    m_ui->helpRadioButton->setChecked(true);
    m_ui->currentMenuLabel->setText(tr("Help"));
    m_ui->menuListWidget->resetItems();
    resetShortcuts();
    addCommandShortcut(16);
    for (int id : {17, 18, 16}) {
        addCommand(id);
    }
    updateMenu();
}

// Clicking Help also opens an About page at once: the vendor page when AboutVendorAction is on,
// otherwise the Tarnwick page, which has no configuration key.
void MainWindow::on_helpRadioButton_clicked()
{
    TRACE_SCOPE(Category);
    showHelpSection();
    if (isOn("Actions/AboutVendorAction")) {
        onMenu_Help_AboutVendor();
    } else {
        onMenu_Help_AboutTarnwick();
    }
}

// Rows that updateMenu turned off carry no Qt::ItemIsEnabled and are ignored. For example, id 12
// (Delete Digital ID) runs its slot while the Digital IDs button is the first checked one, but
// does nothing while Tokens is. The loop stops at the first checked button even when the sections
// differ.
void MainWindow::on_menuListWidget_clicked(QModelIndex index)
{
    const QListWidgetItem* item = m_ui->menuListWidget->item(index.row());
    if (item == nullptr || !item->flags().testFlag(Qt::ItemIsEnabled)) {
        return;
    }
    // The section is the first checked button; the hidden object button marks the token objects.
    const QList<QPair<QRadioButton*, Section>> buttons = {
        {m_ui->tokensRadioButton, Section::Token},
        {m_ui->digitalIDsRadioButton, Section::DigitalIDs},
        {m_ui->preferencesRadioButton, Section::Preferences},
        {m_ui->tasksRadioButton, Section::Tasks},
        {m_ui->helpRadioButton, Section::Help},
        {m_ui->objectRadioButton, Section::Objects},
    };
    for (const auto& button : buttons) {
        if (!button.first->isChecked()) {
            continue;
        }
        const MenuCommand* command = findCommand(static_cast<int>(item->data(Qt::UserRole).toUInt()));
        if (command != nullptr && command->section == button.second) {
            runSlot(command->slot);
        }
        return;
    }
}

// A null current item leaves the stored selection and the menu as they were.
void MainWindow::on_objectsTreeWidget_currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    if (current != nullptr) {
        selectObjectItem(current);
    }
}

void MainWindow::on_digitalIDsTreeWidget_currentItemChanged(QTreeWidgetItem* current,
                                                            QTreeWidgetItem* previous)
{
    if (current != nullptr) {
        selectDigitalIDItem(current);
    }
}

// Runs the details slot by name whatever section is shown and whatever the enable state of its
// list row.
void MainWindow::on_digitalIDsTreeWidget_itemDoubleClicked(QTreeWidgetItem* item, int column)
{
    if (item != nullptr) {
        runSlot("onMenu_DigitalIDs_ShowDigitalIDDetails");
    }
}

// Stores the selection and recomputes the menu so row enable states follow it at once.
void MainWindow::selectObjectItem(QTreeWidgetItem* pItem)
{
    m_selectedObjectItem = pItem;
    updateMenu();
}

void MainWindow::selectDigitalIDItem(QTreeWidgetItem* pItem)
{
    m_selectedDigitalIDItem = pItem;
    updateMenu();
}

// Builds the input of MenuRules from the tree widgets. Token rows count as usable through
// MenuRules::usableTokenRow on the column 1 status. The selected object gives its class and
// certificate type from columns 1 and 2. Each early return leaves the remaining fields as
// MenuState's default construction sets them.
MenuState MainWindow::menuState()
{
    MenuState state;
    for (int row = 0; row < m_ui->tokensTreeWidget->topLevelItemCount(); ++row) {
        if (MenuRules::usableTokenRow(
                m_ui->tokensTreeWidget->topLevelItem(row)->data(1, Qt::UserRole).value<TokenRowStatus>())) {
            ++state.usableTokenRows;
        }
    }
    state.privateObjectsShown = m_showPrivateObjects;

    if (m_selectedObjectItem != nullptr) {
        state.objectClass = m_selectedObjectItem->data(1, Qt::UserRole).toUInt();
        state.certificateType = m_selectedObjectItem->data(2, Qt::UserRole).toUInt();
    }
    if (m_selectedDigitalIDItem != nullptr) {
        state.digitalIdSelected = true;
        // A selected tree item that is not a DigitalIdItem still marks digitalIdSelected but
        // leaves the key, flags and slot at their defaults.
        if (const DigitalIdItem* row = DigitalIdItem::of(m_selectedDigitalIDItem)) {
            state.digitalIdWindowsKey = row->id().hasCapiPrivateKey;
            state.digitalIdTokenFlags = row->id().tokenFlags;
            state.digitalIdSlot = row->id().slotId;
        }
    }

    if (m_selectedTokenItem == nullptr) {
        return state;
    }
    state.token = m_selectedTokenItem->data(1, Qt::UserRole).value<TokenRowStatus>();
    // Only the recycle and PIN/PUK rules look at the token information, and only for a token that
    // was read: what the token layer read of it, never a new read.
    const TokenReading* reading = state.token.reading();
    // No reading, or no information in it, leaves every PIN, PUK and recycle field at its default.
    if (reading == nullptr || !reading->information) {
        return state;
    }
    const TokenInformation& information = *reading->information;
    state.pinBlocked = information.IsPinBlocked();
    state.informationFilled = information.filled;
    state.userPinLocked = information.userPinLocked;
    state.tokenInitialized = information.tokenInitialized;
    state.hasPuk = information.hasPuk;
    state.soPinLocked = information.soPinLocked;
    state.modelNotC0 = information.modelNotC0;
    // The vendor credential fields are set only when the information holds a vendor credential.
    if (information.vendorCredential) {
        state.vendorCredentialInitialized = information.vendorCredentialInitialized;
        state.vendorCredentialLocked = information.vendorCredential->locked != 0;
    }
    state.recycleCounterRead = reading->recycleCounterRead;
    state.recycleUsed = reading->recycleUsed;
    state.recycleMax = reading->recycleMax;
    return state;
}

// Every per-command shortcut is disabled first. A shortcut comes back on only when a listed row
// with its id ends up enabled, so shortcuts of unlisted commands stay off.
void MainWindow::updateMenu()
{
    for (QShortcut* shortcut : qAsConst(m_menuShortcuts)) {
        shortcut->setEnabled(false);
    }
    const MenuState state = menuState();
    QTWMenuWidget* menu = m_ui->menuListWidget;
    for (int row = 0; row < menu->count(); ++row) {
        QListWidgetItem* item = menu->item(row);
        item->setIcon(menu->emptyBullet());
        const int id = static_cast<int>(item->data(Qt::UserRole).toUInt());
        if (MenuRules::hasRule(id)) {
            // NoItemFlags also makes the row unselectable, and the click handler skips it. Rows
            // without a rule keep the flags they were created with.
            item->setFlags(MenuRules::enabled(id, state) ? Qt::ItemIsEnabled : Qt::NoItemFlags);
        }
        QShortcut* shortcut = m_menuShortcuts.value(id);
        if (shortcut != nullptr && item->flags().testFlag(Qt::ItemIsEnabled)) {
            shortcut->setEnabled(true);
        }
    }
    // Resizes the list after the rows are known, so the height matches the current row count.
    fitMenuHeight();
}
