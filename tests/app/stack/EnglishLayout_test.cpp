#include "app/services/LocalizationTable.h"
#include "app/services/Toast.h"
#include "app/stack/StackRig.h"
#include "app/widgets/HUDPanel.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kivano;
using namespace kivano::test;

namespace {

// The program as an English user sees it.
class EnglishLayout : public ::testing::Test {
protected:
    EnglishLayout() { QCoreApplication::installTranslator(&table); }
    ~EnglishLayout() override { QCoreApplication::removeTranslator(&table); }

    LocalizationTable table;
};

QStringList englishTexts()
{
    QStringList texts;
    for (const QString& name : QDir(QStringLiteral(":/translations")).entryList({QStringLiteral("en_*.json")})) {
        QFile file(QStringLiteral(":/translations/") + name);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        const auto table = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd());
        for (const auto& [korean, english] : table.items())
            texts.append(QString::fromStdString(english.get<std::string>()));
    }
    return texts;
}

} // namespace

// The footer's count fits beside its two buttons at the medium and large card widths, up to two
// digits each; only the small width cuts it, at its tail.
TEST_F(EnglishLayout, StackFooterCountsFitBesideTheButtons)
{
    StackRig rig;
    const struct {
        int width;
        int total;
        int hidden;
        const char* text;
    } cases[] = {
        {224, 11, 4, "⠿ 11 · 4 more"}, {224, 99, 99, "⠿ 99 · 99 more"}, {224, 99, 0, "⠿ Drag All 99"},
        {272, 11, 4, "⠿ 11 · 4 more"}, {272, 99, 99, "⠿ 99 · 99 more"},
    };
    for (const auto& c : cases) {
        StackFooterView footer(*rig.store, *rig.actions, [] {});
        footer.resize(c.width, 28);
        footer.show();
        footer.update(c.total, c.hidden);
        EXPECT_EQ(footer.findChild<QLabel*>("label")->text(), QString::fromUtf8(c.text)) << c.width;
    }

    StackFooterView small(*rig.store, *rig.actions, [] {});
    small.resize(184, 28);
    small.show();
    small.update(11, 4);
    const QString shown = small.findChild<QLabel*>("label")->text();
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(QStringLiteral("⠿ 11 · 4 more").startsWith(shown.chopped(1))) << "cut at the tail only";
}

// Every English text shown in the toast is shown whole unless it passes the 560-point panel.
TEST_F(EnglishLayout, ToastsShowTheirWholeTextUpToTheWidestPanel)
{
    for (const QString& text : englishTexts()) {
        if (text.contains(QLatin1Char('\n')))
            continue; // alert texts, never a one-line toast
        Toast::show(text, QStringLiteral("checkmark.circle.fill"), 5);
        const auto* label = Toast::panel()->findChild<QLabel*>(QStringLiteral("toastText"));
        if (Toast::panel()->width() < 560) {
            EXPECT_EQ(label->text(), text);
            EXPECT_LE(label->sizeHint().width(), label->width()) << text.toStdString();
        }
    }
}
