/*
 * Carries a message and a numeric code to the catcher; the what() pointer is valid only while the
 * exception object lives.
 */
#include "tapfit_controller/KorvelBaseException.h"

KorvelBaseException::KorvelBaseException(const std::string &message, std::int32_t code)
    : m_message(message), m_code(code)
{
}

KorvelBaseException::~KorvelBaseException() = default;

const char *KorvelBaseException::what() const noexcept
{
    return m_message.c_str();
}

std::int32_t KorvelBaseException::getCode() const
{
    return m_code;
}
