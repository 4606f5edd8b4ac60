/*
 * Keeps one build time for the whole process in a function-local static; until it is set it stays
 * invalid and its text empty.
 */
#include "app/ProductInfo.h"

namespace {

QDateTime& StoredBuildTime()
{
    static QDateTime time;
    return time;
}

} // namespace

QDateTime ProductInfo::BuildTime()
{
    return StoredBuildTime();
}

void ProductInfo::SetBuildTime(const QDateTime& time)
{
    StoredBuildTime() = time;
}

QString ProductInfo::BuildTimeText(const QDateTime& time)
{
    return time.isValid() ? time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}
