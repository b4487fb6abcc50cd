#pragma once

#include "text/InputFormSettings.h"

#include <QString>
#include <QStringList>
#include <initializer_list>

namespace mivora::test {

/// Lines joined as the program keeps them, with CR LF between them.
inline QString L(std::initializer_list<const char*> lines) {
    QStringList list;
    for (const char* line : lines)
        list.append(QString::fromUtf8(line));
    return list.join(QStringLiteral("\r\n"));
}

/// The form's answer a case gives: what the user typed and ticked.
struct Answer {
    const char* t = "";
    const char* n = "";
    const char* w = "";
    bool matchCase = false;
    bool repeat = false;
    bool exact = false;

    InputFormRecords records() const {
        InputFormRecords r;
        r.InputForm.bOK = true;
        r.InputForm.sField1 = QString::fromUtf8(t);
        r.InputForm.sField2 = QString::fromUtf8(n);
        r.InputForm.sField3 = QString::fromUtf8(w);
        r.InputForm.bMatchCase = matchCase;
        r.InputForm.bRepeat = repeat;
        r.InputForm.bExactMatch = exact;
        return r;
    }
};

} // namespace mivora::test
