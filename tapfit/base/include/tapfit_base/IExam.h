#pragma once

#include <QObject>

// Marker interface of the screen mode register.
class IExam : public QObject
{
    Q_OBJECT

public:
    explicit IExam(QObject *parent = nullptr) : QObject(parent) {}
    ~IExam() override = default;
};
