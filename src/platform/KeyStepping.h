#pragma once

// An input view that a keyboard can work while its text field is being
// edited: the arrows, Page Up/Down, Home and End step its value by hand.
class KeyStepping
{
public:
    virtual ~KeyStepping() = default;
    // Whether the view took the key (also when its value is at a bound).
    virtual bool stepByKey(int key) = 0;
};
