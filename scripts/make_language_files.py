# Writes data/russian.lng and data/english.lng (Windows-1251, CR LF) from
# the texts below: edit here, run `python3 scripts/make_language_files.py`.
import os
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
# -*- coding: utf-8 -*-
header = {
"ru": """; Языковой файл Kelvo. Текст в кодировке Windows-1251, строки кончаются CR LF.
; [Project_Messages]: тексты сообщений по ключу. %s - место для текста, %d - для числа;
;   они заполняются в том порядке, в каком их даёт программа. %% - знак процента,
;   /n - перевод строки. Ключ, которого здесь нет, показывается как ERROR.
; Остальные секции: одна на окно (TForm1 - главное окно, TForm2 - настройки),
;   имя компонента = его надпись, имя компонента.Hint = его подсказка.
; Строки, начинающиеся с ';', - примечания; программа их не читает.""",
"en": """; Kelvo language file. Windows-1251 text, lines end with CR LF.
; [Project_Messages]: message texts by key. %s stands for a text, %d for a number;
;   they are filled in the order the program gives them. %% is a percent sign,
;   /n is a line break. A key missing here shows as ERROR.
; Other sections: one per window (TForm1 the main window, TForm2 the settings),
;   component name = its caption, component name.Hint = its tool tip.
; Lines starting with ';' are notes; the program does not read them.""",
}
messages = [
 ("NewUser", "Новый пользователь", "New user"),
 ("UserExit", "Пользователь вышел", "User left"),
 ("UserLost", "Пользователь пропал из сети", "User lost"),
 ("UserChangeStatus", "%s сменил статус на: %s (%s)", "%s changed status to: %s (%s)"),
 ("WinState1", "В сети", "Online"),
 ("WinState2", "Отошёл от окна", "Away from the window"),
 ("WinState3", "Хранитель экрана", "Screen saver"),
 ("WinState4", "Не беспокоить", "Do not disturb"),
 ("WinState5", "Не в сети", "Offline"),
 ("TopicChange", "%s сменил тему: %s [%s]", "%s set the topic: %s [%s]"),
 ("TopicChangeC", "%s сменил тему канала %s: %s [%s]", "%s set the topic of %s: %s [%s]"),
 ("MultiMessage", "Сообщение всем", "Message to all"),
 ("Message_received", "[%s] %s получил сообщение (%s)", "[%s] %s received the message (%s)"),
 ("Bell_received", "[%s] %s услышал звонок (%s)", "[%s] %s heard the bell (%s)"),
 ("User_change_Nik", "[%s] %s теперь называется %s [%s]", "[%s] %s is now known as %s [%s]"),
 ("Info", "[%s] О пользователе %s [%s]:/n%s", "[%s] About %s [%s]:/n%s"),
 ("Bell", "[%s] %s звонит вам (звонок %d)", "[%s] %s rings you (bell %d)"),
 ("About", "Компьютер: %s/nПользователь: %s", "Computer: %s/nUser: %s"),
 ("Wellcom", "Добро пожаловать!", "Welcome!"),
 ("ChatOn", "Сеть доступна, чат подключён", "Network available, chat is on"),
 ("ChatOff", "Сеть недоступна, чат отключён", "No network, chat is off"),
 ("EnterToChat", "вошёл в чат", "has entered the chat"),
 ("Console", "Консоль", "Console"),
 ("WhatTopicThere", "Какая здесь тема?", "What is the topic here?"),
 ("CantSendMessage", "Не удалось отправить сообщение:", "Could not send the message to"),
 ("NoUsersSelect", "Не выбран ни один пользователь", "No user is selected"),
 ("ChanelTopic", "Тема канала", "Topic of channel"),
 ("Topic", "Тема:", "Topic:"),
 ("NumBell", "Номер звонка", "Bell number"),
 ("UserNotFound", "Пользователь не найден", "User not found"),
 ("TextTooLong", "Текст слишком длинный для одного пакета и не отправлен", "The text is too long for one datagram and was not sent"),
 ("ConsoleHelp",
  "/n/help - эта справка/n/info [начало ника | *] - кто в сети/n/about [*] - о выбранных пользователях (* - обо всех)/n/netstat - сетевые интерфейсы",
  "/n/help - this help/n/info [start of a nick | *] - who is online/n/about [*] - about the selected users (* - about everyone)/n/netstat - network interfaces"),
 ("OtherColor", "Другой цвет...", "Other colour..."),
 ("Total", "Всего", "Total"),
 ("State", "Статус", "Status"),
 ("StateDND", "Не беспокоить", "Do not disturb"),
 ("StateOffline", "Нет на месте", "Not here"),
 ("Descr", "Описание", "Description"),
 ("QUpdate", "Обновление", "Update"),
 ("ConfirmUpdate", "Обновить Kelvo сейчас? Программа будет закрыта.", "Update Kelvo now? The program will close."),
 ("UpdateByPackageManager", "Kelvo обновляет менеджер пакетов системы", "Kelvo is updated by the system's package manager"),
 ("UpdateNoServer", "Сервер обновлений не задан: впишите его в chat.ini, секция [Update], ключ Server.",
  "No update server is set: write it into chat.ini, section [Update], key Server."),
 ("UpdateBadSettings", "Настройки обновления в chat.ini (секция [Update], ключи Server и PublicKey) записаны неверно.",
  "The update settings in chat.ini (section [Update], keys Server and PublicKey) are not valid."),
 ("UpdateNotStarted", "Обновление не началось: %s", "The update did not start: %s"),
]
captions = {
 "TForm1": [
  ("N3", "Закрыть", "Close"),
  ("N4", "Отправить", "Send"),
  ("N15", "Скопировать в редактор (Mouse3)", "Copy to the composer (Mouse3)"),
  ("N16", "Очистить", "Clear"),
  ("ComboBox1.Hint", "Мой ник", "My nick"),
  ("SpeedButton1.Hint", "Обновить список пользователей", "Refresh the user list"),
  ("SpeedButton2.Hint", "Настройки", "Settings"),
  ("SpeedButton3.Hint", "Звук включён или выключен", "Sounds on or off"),
  ("ToolButton5.Hint", "Статус", "Status"),
  ("ToolButton1.Hint", "Отправить Сообщение", "Send a message"),
  ("ToolButton2.Hint", "Отправить Многоадресное сообщение", "Send a message to all"),
  ("ToolButton6.Hint", "Тема канала", "Channel topic"),
  ("ToolButton3.Hint", "Цвет текста", "Text colour"),
  ("ToolButton4.Hint", "Команды консоли", "Console commands"),
  ("ToolButton7.Hint", "Закрывать, не сворачивая", "Close without minimising"),
  ("N1", "Сообщение", "Message"),
  ("N2", "Многоадресное Сообщение", "Message to all"),
  ("N19", "Вставить Ник в редактор", "Insert the nick into the composer"),
  ("N22", "Послать гудок", "Send a bell"),
  ("N23", "Послать определённый гудок", "Send a numbered bell"),
  ("N20", "О пользователе.", "About the user."),
  ("Smiles1", "Смайлики", "Smileys"),
  ("Layouts1", "Раскладки клавиатуры", "Keyboard layouts"),
  ("Copy1", "Копировать", "Copy"),
  ("Paste1", "Вставить", "Paste"),
  ("Delete1", "Удалить", "Delete"),
  ("MultiLine1", "Многострочный редактор", "Multi-line editor"),
  ("SendText1", "Отправить", "Send"),
  ("Cancel1", "Отменить сообщение", "Cancel the message"),
  ("UpdateKelvo1", "Обновить Kelvo", "Update Kelvo"),
 ],
 "TForm2": [
  ("Label1", "Мой цвет в чате", "My colour in the chat"),
  ("CheckBox1", "Запускать автоматически при входе в систему", "Start automatically when the session starts"),
  ("CheckBox2", "Подсветка ника в каналах", "Clickable nicks in channels"),
 ],
}
for lang, path, idx in (("ru", "russian.lng", 1), ("en", "english.lng", 2)):
    out = header[lang].split("\n") + ["", "[Project_Messages]"]
    out += [f"{k}={v[idx-1]}" for k, *v in messages]
    for form, items in captions.items():
        out += ["", f"[{form}]"]
        out += [f"{k}={v[idx-1]}" for k, *v in items]
    text = "\r\n".join(out) + "\r\n"
    open(os.path.join(DATA, path), "wb").write(text.encode("cp1251"))
