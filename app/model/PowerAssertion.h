#pragma once
// Keeps the computer from idling to sleep while a scan runs. The answer of
// the system may come later than the request; a refused or failed request
// leaves nothing held, and the next acquire() asks again.
//
// Main thread only.
namespace dorvane {

class PowerAssertion {
public:
    virtual ~PowerAssertion() = default;
    // Asks for the assertion unless it is held or already asked for.
    virtual void acquire() = 0;
    // Lets it go; an answer still on its way is dropped when it arrives.
    virtual void release() = 0;
    // Held, or asked for and not refused.
    virtual bool isHeld() const = 0;
};

}  // namespace dorvane
