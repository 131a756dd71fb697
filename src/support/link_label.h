#pragma once

#include <QLabel>
#include <string>

// A label that opens its target when clicked (or when it has the focus and Enter or Space is
// pressed). Its colours come from the skin (`QLabel[link="true"]`); it is only underlined here.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    TLinkLabel(const QString& text, std::string target, QWidget* parent = nullptr);
    const std::string& Target() const { return target_; }

signals:
    void activated(const std::string& target);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string target_;
};
