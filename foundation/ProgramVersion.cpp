/*
 * Joins the configured product version, cut before its comment, to the build number.
 */
#include "foundation/ProgramVersion.h"

#include "foundation/BuildNumber.h"
#include "foundation/Configuration.h"

QString ProgramVersion::text()
{
    const QString version = getConfigurationValue(QStringLiteral("Product/PROD_VERSION"));
    // With no " (", indexOf gives -1 and left(-1) keeps the whole text.
    const int comment = version.indexOf(QLatin1String(" ("));
    return version.left(comment) + QLatin1Char('.') + QLatin1String(BuildNumber);
}
