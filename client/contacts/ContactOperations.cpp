#include "client/contacts/ContactOperations.h"

#include "client/contacts/ContactListPayload.h"
#include "client/contacts/ContactTree.h"
#include "client/contacts/TUserAddForm.h"
#include "client/messaging/TBRV.h"
#include "common/Cp949.h"
#include "common/ui/Application.h"
#include "common/ui/Cp949Validator.h"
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

ContactOperations::ContactOperations(TBRV &connection, ContactOperationsView view, Services services)
    : m_connection(connection)
    , m_view(std::move(view))
    , m_services(std::move(services))
{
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
    connect(m_view.contactsMenu, &QMenu::aboutToShow, this, &ContactOperations::contactsMenuAboutToShow);
    // The tree may outlive this controller while the window is being destroyed.
    const QPointer<ContactOperations> self(this);
    m_view.TVuserlist->setDropRule([self](ContactNode *target) { return self && self->TVuserlistDragOver(target); },
                                   [self](ContactNode *target) {
                                       if (self)
                                           runGuarded([&] { self->TVuserlistDragDrop(target); });
                                   });
}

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
    m_connection.AddNation = Cp949::encode(nation);
    m_connection.AddPreNum = Cp949::encode(preNum);
    m_connection.AddNumber = Cp949::encode(number);
    m_connection.AddVtNumber = Cp949::encode(form.edVtNumber->text());
    m_connection.AddNickName = Cp949::encode(nickName);
    m_connection.CmdType = "UN";
    const QByteArray nationCode = nation == u"한국"_s ? "82" : "";
    m_services.sendOrDisconnect("UN:" + nationCode + ',' + m_connection.AddPreNum + m_connection.AddNumber + ','
                                + m_connection.AddNickName);
}

void ContactOperations::ConnectionUserAdd()
{
    const QByteArray line = m_connection.Msg;
    if (m_connection.CmdType != "UN")
        return;
    const UserAddResult result = readUserAddResult(line);
    if (result.code == "10") {
        m_connection.AddVtNumber = result.value;
        openConfirmation();
    } else if (result.code == "13" || result.code == "14") {
        openConfirmation();
    } else if (result.code == "0") {
        registerContact(result.value);
    } else if (result.code == "11") {
        inform(m_view.window, u"사용이 제한된 번호 입니다."_s);
    } else if (result.code == "12") {
        inform(m_view.window, u"등록초과로 등록할 수 없습니다."_s);
    } else {
        inform(m_view.window, u"사용등록에 오류가 발생 했습니다. 휴대폰 번호를 확인하신후 다시 등록 하십시오.("_s
                                  + Cp949::decodeLenient(result.code) + u')');
    }
}

void ContactOperations::registerContact(const QByteArray &userPort)
{
    // A new contact is in no group; the user drags it into one.
    ABuddy buddy;
    buddy.GroupNum = 0;
    buddy.NickName = m_connection.AddNickName;
    buddy.Phone = m_connection.AddPreNum + m_connection.AddNumber;
    buddy.VtNumber = m_connection.AddVtNumber;
    buddy.UserPort = userPort;
    buddy.ListFlag = 0;
    m_view.TVuserlist->addContact(buddy);
    inform(m_view.window, Cp949::decodeLenient(buddy.NickName) + u'(' + Cp949::decodeLenient(buddy.Phone)
                              + u")님이 등록 되었습니다."_s);
}

void ContactOperations::openConfirmation()
{
    // Modeless and one per answer: each confirms the addition it shows, with
    // its own virtual number, even after a later addition replaced the
    // pending one.
    const QByteArray phone = m_connection.AddPreNum + m_connection.AddNumber;
    const QByteArray vtNumber = m_connection.AddVtNumber;
    auto *form = new TUserAddForm(TUserAddForm::ConfirmMode, m_view.window);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->cbNation->setCurrentText(Cp949::decodeLenient(m_connection.AddNation));
    form->cbPreNum->setCurrentIndex(form->cbPreNum->findText(Cp949::decodeLenient(m_connection.AddPreNum)));
    form->edNumber->setText(Cp949::decodeLenient(m_connection.AddNumber));
    form->edNickName->setText(Cp949::decodeLenient(m_connection.AddNickName));
    form->edVtNumber->setText(Cp949::decodeLenient(vtNumber));
    connect(form, &QDialog::accepted, this, [this, phone, vtNumber] {
        runGuarded([&] { m_services.sendOrDisconnect("UK:" + phone + ',' + vtNumber); });
    });
    form->show();
}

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
    if (form.exec() != QDialog::Accepted || !m_view.TVuserlist->holds(node))
        return;
    const QByteArray phone = Cp949::encode(form.cbPreNum->currentText() + form.edNumber->text());
    const QByteArray nickName = Cp949::encode(form.edNickName->text());
    m_connection.CmdType = "UM";
    ABuddy &edited = *node->Data.buddy();
    edited.Phone = phone;
    edited.NickName = nickName;
    node->setText(0, Cp949::decodeLenient(nickName));
    m_services.sendOrDisconnect("UM:" + edited.UserPort + ',' + edited.Phone + ',' + edited.NickName);
}

void ContactOperations::actDeleteUserExecute()
{
    ContactNode *node = selectedContact();
    if (!node)
        return;
    if (!confirmed(m_view.window, u"대화 상대를 삭제 할까요?"_s) || !m_view.TVuserlist->holds(node))
        return;
    m_connection.CmdType = "UD";
    const QByteArray userPort = node->Data.buddy()->UserPort;
    m_view.TVuserlist->removeContact(node);
    m_services.sendOrDisconnect("UD:" + userPort);
}

void ContactOperations::actNewGroupExecute()
{
    Cp949Validator validator(maxGroupNameBytes);
    const std::optional<QString> name =
        Dialogs::getText(m_view.window, u"새 그룹 만들기"_s, u"그룹명: "_s, u"새 그룹"_s, &validator);
    if (!name || name->isEmpty())
        return;
    // The group appears when the server answers with its number.
    m_connection.AddGroupName = Cp949::encode(*name);
    m_services.sendOrDisconnect("GA:" + m_connection.AddGroupName);
}

void ContactOperations::ConnectionGroupAdd()
{
    AGroup group;
    group.GroupNum = readGroupAddResult(m_connection.Msg);
    group.Count = 0;
    group.GroupName = m_connection.AddGroupName;
    m_view.TVuserlist->addGroup(group);
}

void ContactOperations::actRenameGroupExecute()
{
    ContactNode *node = selectedGroup();
    if (!node)
        return;
    Cp949Validator validator(maxGroupNameBytes);
    const std::optional<QString> name =
        Dialogs::getText(m_view.window, u"그룹 이름 바꾸기"_s, u"그룹명: "_s,
                         Cp949::decodeLenient(node->Data.group()->GroupName), &validator);
    if (!name || name->isEmpty() || !m_view.TVuserlist->holds(node))
        return;
    AGroup &group = *node->Data.group();
    group.GroupName = Cp949::encode(*name);
    ContactTree::setGroupCaption(node);
    m_services.sendOrDisconnect("GM:" + QByteArray::number(group.GroupNum) + ',' + group.GroupName);
}

void ContactOperations::actDeleteGroupExecute()
{
    ContactNode *node = selectedGroup();
    if (!node)
        return;
    if (node->childCount() > 0) {
        inform(m_view.window, u"대화 상대가 있으면 그룹을 삭제 할수 없습니다."_s);
        return;
    }
    if (!confirmed(m_view.window, u"그룹을 삭제 할까요?"_s) || !m_view.TVuserlist->holds(node))
        return;
    const std::int32_t groupNum = node->Data.group()->GroupNum;
    m_view.TVuserlist->removeGroup(node);
    m_services.sendOrDisconnect("GD:" + QByteArray::number(groupNum));
}

void ContactOperations::TVuserlistMouseUp(Qt::MouseButton button, const QPoint &pos, const QPoint &globalPos)
{
    if (button != Qt::RightButton)
        return;
    ContactNode *node = m_view.TVuserlist->nodeTextAt(pos);
    if (!node)
        return;
    m_view.TVuserlist->setCurrentItem(node);
    QMenu *menu = node->Data.kind() == ANodeData::Group ? m_view.spGroup : m_view.spUser;
    menu->popup(globalPos);
}

bool ContactOperations::TVuserlistDragOver(ContactNode *target) const
{
    const ContactNode *contact = selectedContact();
    if (!contact || !target || target->Data.kind() != ANodeData::Group)
        return false;
    return target->Data.group()->GroupNum != contact->Data.buddy()->GroupNum;
}

void ContactOperations::TVuserlistDragDrop(ContactNode *target)
{
    if (!TVuserlistDragOver(target))
        return;
    ContactNode *contact = selectedContact();
    m_view.TVuserlist->moveContact(contact, target);
    m_services.sendOrDisconnect("GS:" + QByteArray::number(target->Data.group()->GroupNum) + ','
                                + contact->Data.buddy()->UserPort);
}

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
