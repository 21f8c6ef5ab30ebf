/*
 * Carries out the user's changes to the contact list, keeping the tree and the server in step.
 * Edits, deletions, renames and moves are applied to the tree at once and then sent. Additions
 * work the other way round: the request is queued and sent, and the tree grows only when the
 * answer arrives. Answers do not say which request they belong to, so they are matched by order,
 * first sent to first answered, and both queues must be cleared when the connection ends.
 */
#include "client/contacts/ContactOperations.h"

#include "client/contacts/ContactListPayload.h"
#include "client/contacts/ContactTree.h"
#include "client/contacts/ListNameValidator.h"
#include "client/contacts/TUserAddForm.h"
#include "client/messaging/TBRV.h"
#include "common/ConversionError.h"
#include "common/Cp949.h"
#include "common/ui/Application.h"
#include "common/ui/Dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

void inform(QWidget *window, const QString &text)
{
    Dialogs::message(window, Dialogs::Icon::Information, text);
}

bool confirmed(QWidget *window, const QString &question)
{
    return Dialogs::message(window, Dialogs::Icon::Information, question, QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

} // namespace

ContactOperations::ContactOperations(TBRV &connection, ContactOperationsView view)
    : m_connection(connection)
    , m_view(std::move(view))
{
    // Binds an action to a member function and runs it through runGuarded, so the six handlers
    // share one place for their exceptions.
    const auto run = [this](QAction *action, void (ContactOperations::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); });
    };
    run(m_view.actAddUser, &ContactOperations::actAddUserExecute);
    run(m_view.actMemberInfo, &ContactOperations::actMemberInfoExecute);
    run(m_view.actDeleteUser, &ContactOperations::actDeleteUserExecute);
    run(m_view.actNewGroup, &ContactOperations::actNewGroupExecute);
    run(m_view.actRenameGroup, &ContactOperations::actRenameGroupExecute);
    run(m_view.actDeleteGroup, &ContactOperations::actDeleteGroupExecute);

    connect(m_view.TVuserlist, &ContactTree::mouseUp, this, &ContactOperations::TVuserlistMouseUp);
    connect(m_view.TVuserlist, &ContactTree::menuKeyPressed, this, &ContactOperations::TVuserlistMenuKey);
    connect(m_view.contactsMenu, &QMenu::aboutToShow, this, &ContactOperations::contactsMenuAboutToShow);
    // The tree may outlive this controller while the window is being destroyed.
    const QPointer<ContactOperations> self(this);
    // The tree stores these callbacks itself, so they are not cut off with this object as the
    // signal connections above are. The QPointer turns null on destruction; from then on a drag is
    // refused and a drop does nothing.
    m_view.TVuserlist->setDropRule([self](ContactNode *target) { return self && self->TVuserlistDragOver(target); },
                                   [self](ContactNode *target) {
                                       if (self)
                                           runGuarded([&] { self->TVuserlistDragDrop(target); });
                                   });
}

// Null both when nothing is selected and when a group is selected, so callers need a single test.
ContactNode *ContactOperations::selectedContact() const
{
    ContactNode *node = m_view.TVuserlist->selectedNode();
    return node && node->Data.kind() == ANodeData::Contact ? node : nullptr;
}

ContactNode *ContactOperations::selectedGroup() const
{
    ContactNode *node = m_view.TVuserlist->selectedNode();
    return node && node->Data.kind() == ANodeData::Group ? node : nullptr;
}

void ContactOperations::actAddUserExecute()
{
    // Every awaited answer may yet add a contact.
    if (m_view.TVuserlist->contactCount() + qsizetype(m_pendingAdds.size()) >= ContactTree::maxContacts) {
        inform(m_view.window, u"대화상대는 %1명까지 등록할 수 있습니다."_s.arg(ContactTree::maxContacts));
        return;
    }
    // Nothing is added here even when the form is accepted: the contact appears once
    // ConnectionUserAdd has the server's approval.
    TUserAddForm form(TUserAddForm::AddMode, m_view.window);
    if (form.exec() != QDialog::Accepted)
        return;
    const QString nation = form.cbNation->currentText();
    const QString preNum = form.cbPreNum->currentText();
    const QString number = form.edNumber->text();
    const QString nickName = form.edNickName->text();
    if (nickName.isEmpty() || preNum.isEmpty() || number.isEmpty()) {
        inform(m_view.window, u"휴대폰 번호나 사용자 닉네임을 입력하십시오."_s);
        return;
    }
    requestAdd({Cp949::encode(nation), Cp949::encode(preNum), Cp949::encode(number), Cp949::encode(nickName),
                Cp949::encode(form.edVtNumber->text())});
}

// The first step of an addition. A Korean number goes out as "UN:82,01012345678,nick"; for another
// nation the code is empty but its comma stays, so the fields keep their places. The virtual
// number is not part of this message: it waits in the queued request until the confirmation or the
// registration needs it.
void ContactOperations::requestAdd(const AddRequest &request)
{
    m_connection.AddNation = request.nation;
    m_connection.AddPreNum = request.preNum;
    m_connection.AddNumber = request.number;
    m_connection.AddVtNumber = request.vtNumber;
    m_connection.AddNickName = request.nickName;
    m_connection.CmdType = "UN";
    const QByteArray nationCode = request.nation == Cp949::encode(u"한국"_s) ? "82" : "";
    // Queued first: a failed send ends the connection, which forgets it.
    m_pendingAdds.push_back(request);
    m_connection.sendOrDisconnect("UN:" + nationCode + ',' + request.preNum + request.number + ',' + request.nickName);
}

// Requests left from an ended connection would otherwise be paired with the first answers of the
// next one, giving contacts and groups the wrong data.
void ContactOperations::forgetRequests()
{
    m_pendingAdds.clear();
    m_pendingGroups.clear();
}

// Handles the answers to both "UN:" and "UK:", which share one queue. The request is taken off
// before the answer is read, so that a garbled answer still uses up its own request and the
// following answers stay paired with theirs.
void ContactOperations::ConnectionUserAdd(const QByteArray &line)
{
    // An answer nobody waits for is ignored.
    if (m_pendingAdds.empty())
        return;
    const AddRequest request = std::move(m_pendingAdds.front());
    m_pendingAdds.pop_front();
    UserAddResult result;
    try {
        result = readUserAddResult(line);
    } catch (const ConversionError &) {
        // A garbled answer ends this addition only, not the connection.
        showAddError(trimmed(line));
        return;
    }
    // Code 10 brings a virtual number, which replaces the one in a copy of the request:
    // "P:10,0501234" opens the confirmation with 0501234. Codes 13 and 14 open it with the number
    // the user entered.
    if (result.code == "10") {
        AddRequest confirming = request;
        confirming.vtNumber = result.value;
        m_connection.AddVtNumber = result.value;
        openConfirmation(confirming);
    } else if (result.code == "13" || result.code == "14") {
        openConfirmation(request);
    } else if (result.code == "0") {
        // With code 0 the value is the contact's user port, the key by which later edits, moves
        // and deletions name the contact to the server.
        registerContact(request, result.value);
    } else if (result.code == "11") {
        inform(m_view.window, u"사용이 제한된 번호 입니다."_s);
    } else if (result.code == "12") {
        inform(m_view.window, u"등록초과로 등록할 수 없습니다."_s);
    } else {
        showAddError(result.code);
    }
}

// Receives either an unknown code or a whole garbled line, which need not be valid text, hence the
// lenient decoding.
void ContactOperations::showAddError(const QByteArray &received)
{
    inform(m_view.window, u"사용등록에 오류가 발생 했습니다. 휴대폰 번호를 확인하신후 다시 등록 하십시오.("_s
                              + Cp949::decodeLenient(received) + u')');
}

// The phone is stored as prefix and number joined, "010" and "12345678" becoming "01012345678";
// actMemberInfoExecute splits it again after three bytes.
void ContactOperations::registerContact(const AddRequest &request, const QByteArray &userPort)
{
    // A new contact is in no group; the user drags it into one.
    ABuddy buddy;
    buddy.GroupNum = 0;
    buddy.NickName = request.nickName;
    buddy.Phone = request.preNum + request.number;
    buddy.VtNumber = request.vtNumber;
    buddy.UserPort = userPort;
    buddy.ListFlag = 0;
    m_view.TVuserlist->addContact(buddy);
    inform(m_view.window, Cp949::decodeLenient(buddy.NickName) + u'(' + Cp949::decodeLenient(buddy.Phone)
                              + u")님이 등록 되었습니다."_s);
}

void ContactOperations::openConfirmation(const AddRequest &request)
{
    // Modeless and one per answer: each confirms the addition it shows, with
    // its own virtual number, and its answer is matched to that addition.
    auto *form = new TUserAddForm(TUserAddForm::ConfirmMode, m_view.window);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->cbNation->setCurrentText(Cp949::decodeLenient(request.nation));
    form->cbPreNum->setCurrentIndex(form->cbPreNum->findText(Cp949::decodeLenient(request.preNum)));
    form->edNumber->setText(Cp949::decodeLenient(request.number));
    form->edNickName->setText(Cp949::decodeLenient(request.nickName));
    form->edVtNumber->setText(Cp949::decodeLenient(request.vtNumber));
    // The request is captured by value, because the form outlives this call and the queue entry is
    // already gone. Accepting puts it back at the end of the queue, the place its "UK:" answer
    // will have. Closing the form without accepting sends nothing and drops the addition.
    connect(form, &QDialog::accepted, this, [this, request] {
        runGuarded([&] {
            m_pendingAdds.push_back(request);
            m_connection.sendOrDisconnect("UK:" + request.preNum + request.number + ',' + request.vtNumber);
        });
    });
    form->show();
}

// Shows the contact in the form and sends "UM:" with the port, phone and nickname if the user
// accepts. No answer is awaited: the tree shows the new nickname straight away.
void ContactOperations::actMemberInfoExecute()
{
    ContactNode *node = selectedContact();
    if (!node)
        return;
    const ABuddy &buddy = *node->Data.buddy();
    TUserAddForm form(TUserAddForm::EditMode, m_view.window);
    // No prefix is selected when the phone starts with none of them.
    form.cbPreNum->setCurrentIndex(form.cbPreNum->findText(Cp949::decodeLenient(buddy.Phone.left(3))));
    form.edNumber->setText(Cp949::decodeLenient(buddy.Phone.mid(3)));
    form.edNickName->setText(Cp949::decodeLenient(buddy.NickName));
    form.edVtNumber->setText(Cp949::decodeLenient(buddy.VtNumber));
    // What the boxes show is remembered after filling them, since it may differ from the stored
    // phone. An unknown prefix gives index -1, and the box then shows the number without its first
    // three digits.
    const int shownPrefix = form.cbPreNum->currentIndex();
    const QString shownNumber = form.edNumber->text();
    // exec() runs an event loop, in which the node may be removed. It is therefore looked up in
    // the tree before it is dereferenced, and the contact is fetched afresh below instead of
    // through the earlier reference.
    if (form.exec() != QDialog::Accepted || !m_view.TVuserlist->holds(node))
        return;
    // A nickname that came in with a separator cannot go out again as it is.
    if (ListNameValidator::holdsSeparator(form.edNickName->text())) {
        inform(m_view.window, ListNameValidator::refusal());
        return;
    }
    ABuddy &edited = *node->Data.buddy();
    // The boxes show only a phone with a known prefix whole: an untouched
    // phone is kept as stored, not rebuilt from what they show.
    const bool phoneChanged = form.cbPreNum->currentIndex() != shownPrefix || form.edNumber->text() != shownNumber;
    // With a stored phone "0311234567" whose "031" is not in the list, only "1234567" is shown.
    // Rebuilding the phone from the boxes after a change of nickname alone would lose the "031".
    const QByteArray phone =
        phoneChanged ? Cp949::encode(form.cbPreNum->currentText() + form.edNumber->text()) : edited.Phone;
    const QByteArray nickName = Cp949::encode(form.edNickName->text());
    m_connection.CmdType = "UM";
    edited.Phone = phone;
    edited.NickName = nickName;
    node->setText(0, Cp949::decodeLenient(nickName));
    m_connection.sendOrDisconnect("UM:" + edited.UserPort + ',' + edited.Phone + ',' + edited.NickName);
}

void ContactOperations::actDeleteUserExecute()
{
    ContactNode *node = selectedContact();
    if (!node)
        return;
    // The question runs an event loop too, so the node must still be in the tree once it is
    // answered.
    if (!confirmed(m_view.window, u"대화 상대를 삭제 할까요?"_s) || !m_view.TVuserlist->holds(node))
        return;
    m_connection.CmdType = "UD";
    // Copied before the removal, because the message and the callback need the port when the node
    // may no longer be used.
    const QByteArray userPort = node->Data.buddy()->UserPort;
    m_view.TVuserlist->removeContact(node);
    m_connection.sendOrDisconnect("UD:" + userPort);
    // The callback is optional; it runs after the node has left the tree and the message has been
    // handed over.
    if (m_contactDeleted)
        m_contactDeleted(userPort);
}

// Asks for a name and requests the group; the node is made in ConnectionGroupAdd, since the server
// assigns the group's number. Cancelling and an empty name both end it quietly.
void ContactOperations::actNewGroupExecute()
{
    // Every awaited answer adds a group.
    if (m_view.TVuserlist->groupCount() + qsizetype(m_pendingGroups.size()) >= ContactTree::maxGroups) {
        inform(m_view.window, u"그룹은 %1개까지 만들 수 있습니다."_s.arg(ContactTree::maxGroups));
        return;
    }
    ListNameValidator validator(maxGroupNameBytes);
    const std::optional<QString> name =
        Dialogs::getText(m_view.window, u"새 그룹 만들기"_s, u"그룹명: "_s, u"새 그룹"_s, &validator);
    if (!name || name->isEmpty())
        return;
    requestGroup(Cp949::encode(*name));
}

void ContactOperations::requestGroup(const QByteArray &name)
{
    m_connection.AddGroupName = name;
    // Queued first: a failed send ends the connection, which forgets it.
    m_pendingGroups.push_back(name);
    m_connection.sendOrDisconnect("GA:" + name);
}

// The answer carries only the number, so "GG:7" becomes group 7 under the oldest waiting name.
// When the number cannot be read, the ConversionError goes on to the caller, unlike in
// ConnectionUserAdd; the name has been taken off by then and no group is added.
void ContactOperations::ConnectionGroupAdd(const QByteArray &line)
{
    // An answer nobody waits for is ignored; each takes its own request's name.
    if (m_pendingGroups.empty())
        return;
    const QByteArray name = std::move(m_pendingGroups.front());
    m_pendingGroups.pop_front();
    AGroup group;
    group.GroupNum = readGroupAddResult(line);
    group.Count = 0;
    group.GroupName = name;
    m_view.TVuserlist->addGroup(group);
}

void ContactOperations::actRenameGroupExecute()
{
    ContactNode *node = selectedGroup();
    if (!node)
        return;
    ListNameValidator validator(maxGroupNameBytes);
    const std::optional<QString> name =
        Dialogs::getText(m_view.window, u"그룹 이름 바꾸기"_s, u"그룹명: "_s,
                         Cp949::decodeLenient(node->Data.group()->GroupName), &validator);
    if (!name || name->isEmpty() || !m_view.TVuserlist->holds(node))
        return;
    // A name that came in with a separator and was left as it was.
    if (ListNameValidator::holdsSeparator(*name)) {
        inform(m_view.window, ListNameValidator::refusal());
        return;
    }
    AGroup &group = *node->Data.group();
    group.GroupName = Cp949::encode(*name);
    // The caption is built from the group's data, so it is refreshed only after the new name is
    // stored.
    ContactTree::setGroupCaption(node);
    m_connection.sendOrDisconnect("GM:" + QByteArray::number(group.GroupNum) + ',' + group.GroupName);
}

void ContactOperations::actDeleteGroupExecute()
{
    ContactNode *node = selectedGroup();
    if (!node)
        return;
    // Only an empty group can go, so no contact loses its parent node; the user has to move or
    // delete the contacts first.
    if (node->childCount() > 0) {
        inform(m_view.window, u"대화 상대가 있으면 그룹을 삭제 할수 없습니다."_s);
        return;
    }
    if (!confirmed(m_view.window, u"그룹을 삭제 할까요?"_s) || !m_view.TVuserlist->holds(node))
        return;
    const std::int32_t groupNum = node->Data.group()->GroupNum;
    m_view.TVuserlist->removeGroup(node);
    m_connection.sendOrDisconnect("GD:" + QByteArray::number(groupNum));
}

void ContactOperations::TVuserlistMouseUp(Qt::MouseButton button, const QPoint &pos, const QPoint &globalPos)
{
    if (button != Qt::RightButton)
        return;
    ContactNode *node = m_view.TVuserlist->nodeTextAt(pos);
    if (!node)
        return;
    // The menu's actions work on the selected node, so the one under the pointer is selected
    // before the menu opens.
    m_view.TVuserlist->setCurrentItem(node);
    popupFor(node, globalPos, false);
}

void ContactOperations::TVuserlistMenuKey()
{
    ContactNode *node = m_view.TVuserlist->selectedNode();
    if (!node)
        return;
    ContactTree *tree = m_view.TVuserlist;
    // A node scrolled out of view has no useful rectangle, so it is brought into view before its
    // place is measured.
    tree->scrollToItem(node);
    // Beside the node, not at the mouse, which may be anywhere.
    const QRect place = tree->visualItemRect(node);
    popupFor(node, tree->viewport()->mapToGlobal(QPoint(place.left() + tree->iconSize().width(), place.bottom())),
             true);
}

void ContactOperations::popupFor(ContactNode *node, const QPoint &globalPos, bool byKeyboard)
{
    QMenu *menu = node->Data.kind() == ANodeData::Group ? m_view.spGroup : m_view.spUser;
    // popup() returns at once with the menu open, which lets the code below highlight an entry.
    menu->popup(globalPos);
    if (!byKeyboard)
        return;
    // Opened from the keyboard, the first entry that can run is ready for Enter.
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator() && action->isEnabled() && action->isVisible()) {
            menu->setActiveAction(action);
            break;
        }
    }
}

// Only a group that the selected contact is not already in accepts the drop. A contact with group
// number 0 can thus go to a group numbered 3, but one already in 3 cannot be dropped there again.
bool ContactOperations::TVuserlistDragOver(ContactNode *target) const
{
    const ContactNode *contact = selectedContact();
    if (!contact || !target || target->Data.kind() != ANodeData::Group)
        return false;
    return target->Data.group()->GroupNum != contact->Data.buddy()->GroupNum;
}

void ContactOperations::TVuserlistDragDrop(ContactNode *target)
{
    // The rule is tested again at the drop, which also guarantees that the selected contact and
    // the target are not null below.
    if (!TVuserlistDragOver(target))
        return;
    ContactNode *contact = selectedContact();
    m_view.TVuserlist->moveContact(contact, target);
    m_connection.sendOrDisconnect("GS:" + QByteArray::number(target->Data.group()->GroupNum) + ','
                                  + contact->Data.buddy()->UserPort);
}

// Sets the five entries that depend on the selection each time the menu opens. They are all
// disabled first, so that with nothing selected they stay so; otherwise a contact enables the
// first three and a group the last two. Unless signed in, the entries are left untouched.
void ContactOperations::contactsMenuAboutToShow()
{
    if (m_connection.State != LoggedIn)
        return;
    // These states belong to the main menu's entries; the actions and the
    // popups keep theirs.
    for (QAction *item :
         {m_view.miSend, m_view.miMemberInfo, m_view.miDeleteUser, m_view.miRenameGroup, m_view.miDeleteGroup})
        item->setEnabled(false);
    const ContactNode *node = m_view.TVuserlist->selectedNode();
    if (!node)
        return;
    const bool contact = node->Data.kind() == ANodeData::Contact;
    for (QAction *item : {m_view.miSend, m_view.miMemberInfo, m_view.miDeleteUser})
        item->setEnabled(contact);
    for (QAction *item : {m_view.miRenameGroup, m_view.miDeleteGroup})
        item->setEnabled(!contact);
}
