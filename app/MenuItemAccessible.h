#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QPointer>

class QAction;
class QMenu;

// What a screen reader knows of a checkable item of the program's menus:
// its name, and whether it is on. Told as a check box: the toolkit's
// AT-SPI bridge has no checkable menu item, and passes on no "checkable"
// state, so that the item of a menu says nothing of it.
class CheckableMenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    CheckableMenuItemAccessible(QMenu *menu, QAction *action);

    // Makes every checkable item of a menu described by this interface.
    static void install();

    bool isValid() const override;
    QObject *object() const override;
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString &text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // Actions: pressing or toggling it chooses it, as a click does.
    QStringList actionNames() const override;
    void doAction(const QString &name) override;
    QStringList keyBindingsForAction(const QString &name) const override;

private:
    QPointer<QMenu> menu;
    QPointer<QAction> action;
};
