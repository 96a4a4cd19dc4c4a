#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QPointer>

class QAction;
class QMenu;

// What a screen reader knows of the program's menus. A checkable item is
// told as a check box, with its name and whether it is on: the toolkit's
// AT-SPI bridge has no checkable menu item and passes on no "checkable"
// state, so that a menu item would say nothing of it while off. Its menu
// counts it among its items (the toolkit's menu counts only menu items,
// and a screen reader drops an item its menu does not count), so both the
// menus and their items are described here.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    MenuItemAccessible(QMenu *menu, QAction *action);

    // Makes every menu and menu item described by these interfaces.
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

    // Actions: pressing it (or toggling a checkable one) chooses it, as a
    // click does.
    QStringList actionNames() const override;
    void doAction(const QString &name) override;
    QStringList keyBindingsForAction(const QString &name) const override;

private:
    QPointer<QMenu> menu;
    QPointer<QAction> action;
};

// A menu: a pop-up whose children are its items, in order.
class MenuAccessible : public QAccessibleWidget
{
public:
    explicit MenuAccessible(QMenu *menu);

    QAccessibleInterface *parent() const override;

    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text type) const override;

private:
    QMenu *menu() const;
};
