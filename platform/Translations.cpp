#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace platform {
namespace {

std::unique_ptr<QTranslator>& installed(int which)
{
    static std::unique_ptr<QTranslator> translators[2];
    return translators[which];
}

void install(int which, const QLocale& locale, const QString& name, const QString& folder)
{
    auto& slot = installed(which);
    if (slot) {
        QCoreApplication::removeTranslator(slot.get());
        slot.reset();
    }
    auto t = std::make_unique<QTranslator>();
    if (t->load(locale, name, QStringLiteral("_"), folder) && QCoreApplication::installTranslator(t.get()))
        slot = std::move(t);
}

// Chinese reads one of two translations by its script, as Qt's own texts
// do: traditional (Taiwan, Hong Kong, Macau) the Taiwanese one, simplified
// (mainland China, Singapore, zh_Hans anywhere) the mainland one. The
// locale's own name would find neither for zh_SG.
QLocale translated_as(const QLocale& locale)
{
    if (locale.language() != QLocale::Chinese)
        return locale;
    const auto where = locale.territory();
    const bool traditional = locale.script() == QLocale::TraditionalHanScript
        || (locale.script() != QLocale::SimplifiedHanScript
            && (where == QLocale::Taiwan || where == QLocale::HongKong || where == QLocale::Macao));
    if (traditional)
        return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
}

} // namespace

void install_translations(const QLocale& locale)
{
    const QLocale as = translated_as(locale);
    install(0, as, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    install(1, as, QStringLiteral("vorlank"), QStringLiteral(":/i18n"));
}

} // namespace platform
