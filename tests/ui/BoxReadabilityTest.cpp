// Every kind of box keystead shows, drawn as an X server without a compositor shows it, once the
// program's style sheet is applied: each of its texts must stand out of its background.

#include <QApplication>
#include <QLabel>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <ostream>

#include "app/KSU_Application.h"
#include "foundation/Configuration.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TestInstallation.h"
#include "tests/support/TextContrast.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/StyleSheet.h"
#include "ui/framework/WidgetHelpers.h"

using namespace KeysteadTest;

namespace {

// Text pixels a short line leaves at the smallest font of the boxes; an unreadable box has none.
constexpr int MinimumTextPixels = 20;
// The contrast that large text and the theme's lightest box (white on its information colour) reach.
constexpr double ReadableContrast = 3.0;

struct Direction
{
    const char* name;
    const char* configuration;
    Qt::LayoutDirection layout;
};

void PrintTo(const Direction& direction, std::ostream* out)
{
    *out << direction.name;
}

const Direction Directions[] = {
    {"ltr", "", Qt::LeftToRight},
    {"rtl", "[Product]\nLanguage=ar\n", Qt::RightToLeft},
};

// The texts of a box: a stock box's main and informative labels, or a message dialog's title and
// message.
QList<QWidget*> textsOf(QDialog& box)
{
    QList<QWidget*> texts;
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel", "titleLabel"}) {
        if (auto* label = box.findChild<QLabel*>(QLatin1String(name))) {
            texts << label;
        }
    }
    if (auto* message = box.findChild<QTextEdit*>(QStringLiteral("message"))) {
        texts << message->viewport();
    }
    return texts;
}

class BoxReadabilityTest : public ::testing::TestWithParam<Direction>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_installation.ok());
        m_installation.writeConfiguration(QString::fromLatin1(GetParam().configuration));
        QString text;
        ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
        qApp->setStyleSheet(applicationStyleSheet());
        qApp->setLayoutDirection(GetParam().layout);
        m_parent.resize(800, 600);
        m_parent.show();
    }
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        qApp->setLayoutDirection(Qt::LeftToRight);
        freeConfiguration();
    }

    // Answers the next box by measuring each of its texts, then dismissing it.
    void measureNextBox(const QString& name)
    {
        m_driver.answerWith([this, name](QDialog& box) {
            const QImage picture = renderOverBlack(box);
            const QList<QWidget*> texts = textsOf(box);
            EXPECT_FALSE(texts.isEmpty()) << name.toStdString();
            for (QWidget* text : texts) {
                EXPECT_GE(contrastingPixels(picture, areaInWindow(*text), ReadableContrast), MinimumTextPixels)
                    << name.toStdString() << ": " << qPrintable(text->objectName()) << " of "
                    << qPrintable(text->window()->metaObject()->className());
            }
            ++m_measured;
            box.reject();
            return 0;
        });
    }

    TestInstallation m_installation;
    ModalDriver m_driver;
    QWidget m_parent;
    int m_measured = 0;
};

TEST_P(BoxReadabilityTest, EveryBoxShowsItsTextUnderTheStyleSheet)
{
    const QString line = QStringLiteral("Login failed. PIN Incorrect (0xa0).");

    measureNextBox("critical error");
    showCriticalError(QStringLiteral("Failed to load software. Invalid Java Card component (0x80001001)."),
                      nullptr);
    measureNextBox("critical error over a window");
    showCriticalError(line, &m_parent);
    measureNextBox("restart or exit");
    static_cast<KSU_Application*>(qApp)->showMessage(QStringLiteral("bad data"));
    measureNextBox("error");
    QMessageDialog::showError(line, &m_parent, nullptr);
    measureNextBox("information");
    QMessageDialog::showInformation(line, &m_parent, nullptr);
    measureNextBox("question");
    QMessageDialog::showQuestion(line, &m_parent, nullptr);

    EXPECT_EQ(m_measured, 6);
}

INSTANTIATE_TEST_SUITE_P(Directions, BoxReadabilityTest, ::testing::ValuesIn(Directions),
                         [](const ::testing::TestParamInfo<Direction>& info) { return info.param.name; });

} // namespace

int main(int argc, char** argv)
{
    useOffscreenPlatform();
    ::testing::InitGoogleTest(&argc, argv);
    // The program's own application object, so its restart-or-exit box is the real one.
    KSU_Application application(argc, argv);
    return RUN_ALL_TESTS();
}
