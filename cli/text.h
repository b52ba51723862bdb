// What bgk prints for a person is written Text::tr("..."): translated into
// the run's language (language.h), under the context "bgk" of the
// translation files.
#pragma once

#include <QCoreApplication>

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(bgk)
};
