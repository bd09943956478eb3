#pragma once
// The window and its controls, with the event rules the program relies on:
// - setting a check box or a radio group from code fires its click;
// - setting a field's text fires its change only when the text really changes;
// - setting a text or caption to the value it already has fires nothing;
// - disabling the focused field moves the focus to the window and runs that
//   field's exit handler at once, nested in the caller;
// - a mouse click on a button moves the focus (and runs the exit handler of
//   the field it leaves) before the click runs.
// Events raised by code run their handlers directly, so a failure goes back
// to the code that raised them; events from the user or the system go
// through the application's error report.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/object.h"
#include "platform/timer/clock.h"
#include "platform/vcl/graphics.h"

class QWidget;
class TForm;

// Owns the components created with it as owner and frees them, newest first.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string Name;

protected:
    // Frees the owned components now (a control must free its children
    // before its own widget goes).
    void DestroyOwned();

private:
    TComponent* owner_;
    std::vector<TComponent*> owned_;
};

class TWinControl;
class TFocusTracker;
class QObject;
class QImage;

enum class TAlignment { LeftJustify, RightJustify, Center };

class TControl : public TComponent {
public:
    TControl(TWinControl* parent, QWidget* widget);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    TForm* Form() const;

    void SetBounds(int left, int top, int width, int height);
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;

    bool Enabled() const;
    virtual void SetEnabled(bool enabled);

    // A font by family and pixel height; the system's font when never set.
    // clWindowText takes the text colours from the desktop's palette. A fixed
    // colour is used wherever it stays readable on the palette's background
    // for it (a dark theme's dark faces, say); elsewhere the palette's own.
    void SetFont(const std::string& family, int pixelHeight, TColor colour);

    // What assistive technology (a screen reader) announces for the control,
    // when its caption or a label does not say it.
    void SetAccessibleName(const std::string& name);
    void SetAccessibleDescription(const std::string& description);

    // The Qt widget behind the control: for the platform layer and for tests.
    QWidget* Widget() const { return widget_; }

private:
    TWinControl* parent_;
    QWidget* widget_;
};

class TWinControl : public TControl {
public:
    TWinControl(TWinControl* parent, QWidget* widget);

    // Position in the keyboard's tab order; TabStop false leaves the control
    // out of it.
    int TabOrder = -1;
    bool TabStop = true;

    bool Focused() const;
    void SetFocus();
    void SetEnabled(bool enabled) override;

    ~TWinControl() override;

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    // The widgets that take the keyboard focus for this control, in tab order.
    virtual std::vector<QWidget*> FocusWidgets() const;
    // Focus changes on `w` count as this control's (for compound controls).
    void TrackFocus(QWidget* w);
    // Context for Qt connections: they end when the control does.
    QObject* Context() const;

private:
    friend class TFocusTracker;
    friend class TForm;
    std::unique_ptr<TFocusTracker> tracker_;
};

class TLabel : public TControl {
public:
    explicit TLabel(TWinControl* parent);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    void SetAlignment(TAlignment alignment);
    // The control the label names: a screen reader announces the label's
    // caption, as it is at the time, as that control's name.
    void SetFocusControl(TWinControl* control);
};

// A horizontal rule: a shadow line over a highlight line.
class TBevel : public TControl {
public:
    explicit TBevel(TWinControl* parent);
};

class TButton : public TWinControl {
public:
    explicit TButton(TWinControl* parent);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // The window's default button: Enter in any other control clicks it.
    void SetDefault(bool isDefault);
    bool Default() const { return default_; }
    // Runs the click as a user's click would (from code: a failure goes back
    // to the caller).
    void Click();

    TNotifyEvent OnClick;

private:
    bool default_ = false;
};

class TEdit : public TWinControl {
public:
    explicit TEdit(TWinControl* parent);
    std::string Text() const;
    // Fires OnChange only when the text really changes.
    void SetText(const std::string& text);
    // Limits typing only; text set from code may be longer. 0: no limit.
    void SetMaxLength(int length);
    // Select the whole text when entered by the keyboard.
    void SetAutoSelect(bool autoSelect) { autoSelect_ = autoSelect; }
    bool AutoSelect() const { return autoSelect_; }

    TNotifyEvent OnChange;
    // For whoever follows the text without being the field's change handler
    // (the desktop's view of the run): fired on every change, just before
    // OnChange.
    TNotifyEvent OnTextShown;

private:
    bool autoSelect_ = true;
};

class TUpDown : public TWinControl {
public:
    explicit TUpDown(TWinControl* parent);
    // Up and down arrow keys in the field step it too.
    void SetAssociate(TEdit* edit);
    TEdit* Associate() const { return associate_; }
    void SetRange(int min, int max);
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    void SetPosition(int position);
    void SetWrap(bool wrap) { wrap_ = wrap; }

    // One step up (+1) or down (-1), as a click on an arrow does: the field's
    // integer (or the position, when the field holds none) moves by one within
    // the range and is written back as decimal text.
    void Step(int direction);

private:
    TEdit* associate_ = nullptr;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    bool wrap_ = false;
};

class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TWinControl* parent);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool Checked() const;
    // Fires OnClick when the state changes.
    void SetChecked(bool checked);

    TNotifyEvent OnClick;
};

class TRadioGroup : public TWinControl {
public:
    explicit TRadioGroup(TWinControl* parent);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    void SetItems(const std::vector<std::string>& items);
    int ItemCount() const;
    int ItemIndex() const { return itemIndex_; }
    // Fires OnClick when the selection changes.
    void SetItemIndex(int index);
    // The widget of one item's radio button (for the platform and tests).
    QWidget* ItemWidget(int index) const;

    TNotifyEvent OnClick;

protected:
    std::vector<QWidget*> FocusWidgets() const override;

private:
    void Select(int index, bool fromUser);
    int itemIndex_ = -1;
};

// A container with a lowered outer bevel in the button-face colour.
class TPanel : public TWinControl {
public:
    explicit TPanel(TWinControl* parent);
    void SetBevelWidth(int width);
    int BevelWidth() const { return bevelWidth_; }

private:
    int bevelWidth_ = 1;
};

// A drawing surface. Its canvas draws into a picture the box keeps, so the
// box can repaint itself at any time; unpainted parts show the parent's face.
// On a high-density screen the picture is shown at the screen's resolution,
// each of its pixels a block of whole screen pixels (DeviceScaled).
class TPaintBox : public TControl {
public:
    explicit TPaintBox(TWinControl* parent);
    ~TPaintBox() override;
    TCanvas& Canvas() { return *canvas_; }
    // The picture the canvas has drawn (for tests).
    const QImage& Picture() const;
    // A change drawn while `when` names a moment is shown at that moment
    // (when what caused it is heard), any other at once.
    void SetPresentationTime(std::function<std::optional<TMonoTime>()> when);

private:
    std::unique_ptr<QImage> picture_;
    std::unique_ptr<TCanvas> canvas_;
};

enum class TFormStyle { Normal, StayOnTop };
using TCloseEvent = std::function<void(TObject* Sender)>;

class TForm : public TWinControl {
public:
    TForm();
    ~TForm() override;

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    void SetClientSize(int width, int height);
    int ClientWidth() const;
    int ClientHeight() const;
    void SetFormStyle(TFormStyle style);
    TFormStyle FormStyle() const { return style_; }
    // Window icon from image files (several sizes).
    void SetIcon(const std::vector<std::string>& files);

    void Show();
    // Shows the window if hidden or minimised, raises it above the others
    // and asks the desktop to give it the keyboard.
    void BringToFront();
    // Whether the window is the desktop's active one (has the keyboard).
    bool Active() const;
    // Asks the window to close: runs OnClose; a failure there is reported
    // and keeps it open. The next request runs OnClose again and closes the
    // window even if that fails too, saying so on standard error.
    void Close();
    // Closes the window at the end of the session (logout, shutdown, a
    // termination signal): runs OnClose as a close does, then closes whatever
    // OnClose did, since nobody may be there to answer a message box; a
    // failure is said on standard error instead.
    void CloseForSessionEnd();
    // The desktop saves its session: runs OnClose and keeps the window; a
    // failure is said on standard error.
    void SaveForSession();

    // The field that has the keyboard focus within the window, if any.
    TWinControl* ActiveControl() const { return active_; }
    // Puts the controls' tab orders into effect; run after creating them.
    void ApplyTabOrder();

    TNotifyEvent OnCreate;
    TCloseEvent OnClose;
    TNotifyEvent OnPaint;

protected:
    // Runs OnCreate; a failure is reported and construction goes on.
    void DoCreate();

private:
    friend class TFocusTracker;
    friend class TWinControl;
    friend class TFormWidget;
    void ClickDefaultButton();
    bool HandleClose();
    // Runs OnClose; a failure goes to standard error. True when it succeeded.
    bool RunOnCloseQuietly();

    std::vector<TWinControl*> winControls_;  // every windowed control, in creation order
    TWinControl* active_ = nullptr;
    bool suppressExit_ = false;
    bool closingForSessionEnd_ = false;
    bool closeFailed_ = false;  // a close request has failed before
    TFormStyle style_ = TFormStyle::Normal;
};
