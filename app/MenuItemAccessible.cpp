#include "app/MenuItemAccessible.h"

#include <QAction>
#include <QMenu>

namespace
{

QAccessibleInterface *checkableMenuItem(const QString &, QObject *object)
{
    auto *action = qobject_cast<QAction *>(object);
    if (!action || !action->isCheckable())
        return nullptr;
    for (QObject *shownIn : action->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(shownIn))
            return new CheckableMenuItemAccessible(menu, action);
    }
    return nullptr;
}

} // namespace

CheckableMenuItemAccessible::CheckableMenuItemAccessible(QMenu *menu, QAction *action)
    : menu(menu), action(action)
{
}

void CheckableMenuItemAccessible::install()
{
    static const bool installed = (QAccessible::installFactory(checkableMenuItem), true);
    Q_UNUSED(installed);
}

bool CheckableMenuItemAccessible::isValid() const
{
    return menu && action;
}

QObject *CheckableMenuItemAccessible::object() const
{
    return action;
}

QWindow *CheckableMenuItemAccessible::window() const
{
    return menu ? menu->windowHandle() : nullptr;
}

QAccessibleInterface *CheckableMenuItemAccessible::parent() const
{
    return QAccessible::queryAccessibleInterface(menu);
}

QAccessibleInterface *CheckableMenuItemAccessible::child(int) const
{
    return nullptr;
}

int CheckableMenuItemAccessible::childCount() const
{
    return 0;
}

int CheckableMenuItemAccessible::indexOfChild(const QAccessibleInterface *) const
{
    return -1;
}

QAccessibleInterface *CheckableMenuItemAccessible::childAt(int, int) const
{
    return nullptr;
}

QString CheckableMenuItemAccessible::text(QAccessible::Text type) const
{
    if (!action)
        return {};
    switch (type) {
    case QAccessible::Name:
        return QString(action->text()).remove(u'&');
    case QAccessible::Accelerator:
        return action->shortcut().toString(QKeySequence::NativeText);
    case QAccessible::Description:
        return action->statusTip();
    default:
        return {};
    }
}

void CheckableMenuItemAccessible::setText(QAccessible::Text, const QString &) {}

QRect CheckableMenuItemAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect place = menu->actionGeometry(action);
    return QRect(menu->mapToGlobal(place.topLeft()), place.size());
}

QAccessible::Role CheckableMenuItemAccessible::role() const
{
    return QAccessible::CheckBox;
}

QAccessible::State CheckableMenuItemAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    state.checkable = true;
    state.checked = action->isChecked();
    state.disabled = !action->isEnabled();
    state.focusable = true;
    state.focused = menu->isVisible() && menu->activeAction() == action;
    state.invisible = !action->isVisible() || !menu->isVisible();
    return state;
}

void *CheckableMenuItemAccessible::interface_cast(QAccessible::InterfaceType type)
{
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this)
                                                : nullptr;
}

QStringList CheckableMenuItemAccessible::actionNames() const
{
    return {pressAction(), toggleAction()};
}

void CheckableMenuItemAccessible::doAction(const QString &name)
{
    if (!isValid() || !action->isEnabled() || !actionNames().contains(name))
        return;
    menu->hide();
    action->trigger();
}

QStringList CheckableMenuItemAccessible::keyBindingsForAction(const QString &) const
{
    return {};
}
