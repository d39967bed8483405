// An error block for tests: records every raised error and answers false (take the default,
// or substitute false). Like the program's handler, it sets the network-error flag for a
// sharing violation on open (genCode 21, osCode 32) and a failed append lock (genCode 40)
// when the default is allowed.
#pragma once

#include <string>
#include <vector>

#include "rt/error.h"

namespace testsupport {

struct RecordedError {
    int genCode = 0;
    int subCode = 0;
    int osCode = 0;
    bool canDefault = false;
    bool canRetry = false;
    std::string description;
    std::string operation;
    std::string filename;
};

class RecordingErrors {
public:
    RecordingErrors() {
        previous_ = rt::setErrorBlock(rt::newBlock([this](rt::Args& a) -> rt::Value {
            const rt::ObjectRef& e = a[0].object();
            RecordedError r;
            r.genCode = static_cast<int>(e->slot(rt::ES_GENCODE).integer());
            r.subCode = static_cast<int>(e->slot(rt::ES_SUBCODE).integer());
            r.osCode = static_cast<int>(e->slot(rt::ES_OSCODE).integer());
            r.canDefault = e->slot(rt::ES_CANDEFAULT).logical();
            r.canRetry = e->slot(rt::ES_CANRETRY).logical();
            r.description = e->slot(rt::ES_DESCRIPTION).text();
            r.operation = e->slot(rt::ES_OPERATION).text();
            r.filename = e->slot(rt::ES_FILENAME).text();
            if (r.canDefault && ((r.genCode == rt::EG_OPEN && r.osCode == 32) ||
                                 r.genCode == rt::EG_APPENDLOCK))
                rt::setNetErr(true);
            errors.push_back(r);
            return rt::Value(false);
        }));
    }
    ~RecordingErrors() { rt::setErrorBlock(previous_); }
    RecordingErrors(const RecordingErrors&) = delete;
    RecordingErrors& operator=(const RecordingErrors&) = delete;

    std::vector<RecordedError> errors;

private:
    rt::Value previous_;
};

}  // namespace testsupport
