#pragma once

#include <stdexcept>
#include <string>

// Raised when a text is not what a conversion expects (an integer, a version
// part, a character the code page can hold). Its text reaches the error box.
class ConversionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
