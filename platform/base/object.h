#pragma once
// The root of the program's objects, and the one signature of their events:
// a handler learns which object raised it.

#include <functional>

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
