/*
 * Describes the program's menus and their items to assistive technologies through a factory that
 * install() registers with QAccessible once. For a QMenu the factory gives a MenuAccessible, whose
 * children are the menu's actions in order. For a QAction shown in a menu it gives a
 * MenuItemAccessible tied to that menu, whose parent is the menu's interface. Any other object
 * gets nullptr, which leaves it to other factories or the toolkit's own description. The two
 * classes reach each other only through QAccessible::queryAccessibleInterface, so a menu's child
 * and an item's parent both come back through this same factory.
 */
#include "app/MenuItemAccessible.h"

#include <QAction>
#include <QMenu>

namespace
{

QAccessibleInterface *menuOrItem(const QString &, QObject *object)
{
    if (auto *menu = qobject_cast<QMenu *>(object))
        return new MenuAccessible(menu);
    auto *action = qobject_cast<QAction *>(object);
    if (!action)
        return nullptr;
    // An action may also sit on a tool button; only a menu among its associated objects makes it
    // an item, and with several menus the first one listed is taken.
    for (QObject *shownIn : action->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(shownIn))
            return new MenuItemAccessible(menu, action);
    }
    return nullptr;
}

} // namespace

MenuItemAccessible::MenuItemAccessible(QMenu *menu, QAction *action) : menu(menu), action(action) {}

void MenuItemAccessible::install()
{
    // The comma expression makes the static initialiser run installFactory exactly once, however
    // often install() is called.
    static const bool installed = (QAccessible::installFactory(menuOrItem), true);
    Q_UNUSED(installed);
}

bool MenuItemAccessible::isValid() const
{
    // Both pointers are guarded, so destroying the menu or the action makes the interface invalid
    // rather than dangling.
    return menu && action;
}

QObject *MenuItemAccessible::object() const
{
    return action;
}

QWindow *MenuItemAccessible::window() const
{
    return menu ? menu->windowHandle() : nullptr;
}

QAccessibleInterface *MenuItemAccessible::parent() const
{
    return QAccessible::queryAccessibleInterface(menu);
}

// An item that opens a menu of its own has that menu as its child.
QAccessibleInterface *MenuItemAccessible::child(int index) const
{
    return index == 0 && action && action->menu()
               ? QAccessible::queryAccessibleInterface(action->menu())
               : nullptr;
}

int MenuItemAccessible::childCount() const
{
    return action && action->menu() ? 1 : 0;
}

int MenuItemAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    return child && action && child->object() == action->menu() ? 0 : -1;
}

QAccessibleInterface *MenuItemAccessible::childAt(int, int) const
{
    return nullptr;
}

QString MenuItemAccessible::text(QAccessible::Text type) const
{
    if (!action)
        return {};
    switch (type) {
    case QAccessible::Name:
        // Mnemonic markers are dropped, so a caption "&Aide" is read as "Aide"; a separator has no
        // name.
        return action->isSeparator() ? QString() : QString(action->text()).remove(u'&');
    case QAccessible::Accelerator:
        return action->shortcut().toString(QKeySequence::NativeText);
    case QAccessible::Description:
        return action->statusTip();
    default:
        return {};
    }
}

void MenuItemAccessible::setText(QAccessible::Text, const QString &) {}

QRect MenuItemAccessible::rect() const
{
    if (!isValid())
        return {};
    // actionGeometry is in the menu's own coordinates; its top-left is mapped to the screen, as
    // assistive technologies expect.
    const QRect place = menu->actionGeometry(action);
    return QRect(menu->mapToGlobal(place.topLeft()), place.size());
}

QAccessible::Role MenuItemAccessible::role() const
{
    if (action && action->isSeparator())
        return QAccessible::Separator;
    return action && action->isCheckable() ? QAccessible::CheckBox : QAccessible::MenuItem;
}

QAccessible::State MenuItemAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.checkable = action->isCheckable();
    state.checked = action->isChecked();
    state.disabled = !action->isEnabled();
    state.hasPopup = action->menu() != nullptr;
    state.focusable = true;
    // An item is focused only while its menu is open and it is the highlighted action; a closed
    // menu makes every item invisible.
    state.focused = menu->isVisible() && menu->activeAction() == action;
    state.invisible = !action->isVisible() || !menu->isVisible();
    return state;
}

void *MenuItemAccessible::interface_cast(QAccessible::InterfaceType type)
{
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                : nullptr;
}

QStringList MenuItemAccessible::actionNames() const
{
    if (!action || action->isSeparator())
        return {};
    if (action->isCheckable())
        return {pressAction(), toggleAction()};
    return {pressAction()};
}

void MenuItemAccessible::doAction(const QString &name)
{
    // Unknown action names and disabled items are ignored. Otherwise the menu is hidden first, as
    // a mouse choice closes it, and the action is then triggered, which flips a checkable one.
    if (!isValid() || !action->isEnabled() || !actionNames().contains(name))
        return;
    menu->hide();
    action->trigger();
}

QStringList MenuItemAccessible::keyBindingsForAction(const QString &) const
{
    return {};
}

MenuAccessible::MenuAccessible(QMenu *menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

QMenu *MenuAccessible::menu() const
{
    return qobject_cast<QMenu *>(object());
}

QAccessibleInterface *MenuAccessible::parent() const
{
    // A submenu's parent is the item that opens it.
    QAction *opener = menu()->menuAction();
    // A top-level pop-up's menu action is in no menu, so it falls back to the widget's own parent.
    for (QObject *shownIn : opener->associatedObjects()) {
        if (qobject_cast<QMenu *>(shownIn))
            return QAccessible::queryAccessibleInterface(opener);
    }
    return QAccessibleWidget::parent();
}

int MenuAccessible::childCount() const
{
    // Separators count too, each described as an item whose role is Separator.
    return int(menu()->actions().size());
}

QAccessibleInterface *MenuAccessible::child(int index) const
{
    const QList<QAction *> actions = menu()->actions();
    if (index < 0 || index >= actions.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(actions[index]);
}

int MenuAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    return int(menu()->actions().indexOf(qobject_cast<QAction *>(child->object())));
}

QAccessibleInterface *MenuAccessible::childAt(int x, int y) const
{
    QAction *action = menu()->actionAt(menu()->mapFromGlobal(QPoint(x, y)));
    return action ? QAccessible::queryAccessibleInterface(action) : nullptr;
}

QString MenuAccessible::text(QAccessible::Text type) const
{
    // Named by its title, or not at all (not by its window's title).
    return type == QAccessible::Name ? menu()->title().remove(u'&') : QAccessibleWidget::text(type);
}
