// The start-up step's one exception: a message and a code.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

class KorvelBaseException : public std::exception
{
public:
    KorvelBaseException(const std::string &message, std::int32_t code);
    ~KorvelBaseException() override;
    const char *what() const noexcept override;
    virtual std::int32_t getCode() const;

private:
    std::string m_message;
    std::int32_t m_code;
};
