#pragma once

// The extra channels of the connectors page (WhatsApp, Telegram, a database, a file share,
// certified mail) under their heading, as the service reports them with their state: cards
// two to a line on a wide page, one on a narrow one.
//
//   column->addWidget(new CanaliSection);

#include "models/rec.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace vellutara {

class StatusViewBase;
struct VTokens;

// The name and the Lucide icon of a channel kind; a kind outside the table is named by its
// "type" text, with the generic icon.
struct ChannelKind {
    QString name;
    char32_t icon;
};
ChannelKind channelKind(const QString& type);
// The card's title: the "label" when not empty, else the kind's name.
QString channelTitle(const Rec& channel);

// One channel: its icon, its title over its kind, its state.
class ChannelCard : public QWidget {
    Q_OBJECT
public:
    enum class Tone { filled, muted, plain };

    explicit ChannelCard(const Rec& channel, QWidget* parent = nullptr);

    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    char32_t icon() const { return icon_; }
    QString status() const { return status_; }
    // "attivo" is filled; a state that waits for the user ("richiesto…") muted; others plain.
    Tone tone() const { return tone_; }

private:
    void placeBadge(const VTokens* tokens);

    QString title_;
    QString subtitle_;
    char32_t icon_;
    QString status_;
    Tone tone_;
    QWidget* badgeHost_;
};

// The cards in a flow that wraps, 12 pixels apart both ways: two to a line from 640 pixels of
// width, else one.
class ChannelGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 12;
    static constexpr int kTwoColumns = 640;

    explicit ChannelGrid(const std::vector<Rec>& channels, QWidget* parent = nullptr);

    QList<ChannelCard*> cards() const { return cards_; }
    // The width of each card at a given width.
    static int cardWidth(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int arrange(int width, bool apply) const;

    QList<ChannelCard*> cards_;
};

class CanaliSection : public QWidget {
    Q_OBJECT
public:
    // The height given to the loading, failure and empty states.
    static constexpr int kStateHeight = 180;

    explicit CanaliSection(QWidget* parent = nullptr);

    StatusViewBase* statusView() const { return view_; }
    // The cards on show, else null.
    ChannelGrid* grid() const;

private:
    void follow();

    StatusViewBase* view_;
};

}  // namespace vellutara
