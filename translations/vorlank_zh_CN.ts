<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>EngineMessage</name>
    <message>
        <source>No database file was named.</source>
        <translation>没有指定数据库文件。</translation>
    </message>
    <message>
        <source>The values of column %1 are too large to hold in memory.</source>
        <translation>列 %1 的值太大，内存无法容纳。</translation>
    </message>
    <message>
        <source>The file could not be found: %1</source>
        <translation>找不到该文件：%1</translation>
    </message>
    <message>
        <source>Permission denied, the file cannot be read: %1</source>
        <translation>权限不足，无法读取该文件：%1</translation>
    </message>
    <message>
        <source>The file cannot be read (%2): %1</source>
        <translation>无法读取该文件（%2）：%1</translation>
    </message>
    <message>
        <source>This is a folder, not a database file: %1</source>
        <translation>这是文件夹，不是数据库文件：%1</translation>
    </message>
    <message>
        <source>This is a named pipe (FIFO), not a database file: %1</source>
        <translation>这是命名管道（FIFO），不是数据库文件：%1</translation>
    </message>
    <message>
        <source>This is a socket, not a database file: %1</source>
        <translation>这是套接字，不是数据库文件：%1</translation>
    </message>
    <message>
        <source>This is a device, not a database file: %1</source>
        <translation>这是设备，不是数据库文件：%1</translation>
    </message>
    <message>
        <source>This is not a regular file, so not a database file: %1</source>
        <translation>这不是普通文件，因此不是数据库文件：%1</translation>
    </message>
    <message>
        <source>The file is empty, not a database: %1</source>
        <translation>文件为空，不是数据库：%1</translation>
    </message>
    <message>
        <source>Not an Access database (no Jet signature at its start): %1</source>
        <translation>不是 Access 数据库（文件开头没有 Jet 标识）：%1</translation>
    </message>
    <message>
        <source>A Microsoft Money (MSISAM) file, not an Access database: %1</source>
        <translation>是 Microsoft Money（MSISAM）文件，不是 Access 数据库：%1</translation>
    </message>
    <message>
        <source>Unknown Jet version %2: %1</source>
        <translation>未知的 Jet 版本 %2：%1</translation>
    </message>
    <message>
        <source>The file is truncated or damaged: %1</source>
        <translation>文件不完整或已损坏：%1</translation>
    </message>
    <message>
        <source>Larger than any Jet database can be: %1</source>
        <translation>超出 Jet 数据库的最大大小：%1</translation>
    </message>
    <message>
        <source>The database is damaged at page %2, offset %3 (%4): %1</source>
        <translation>数据库已损坏，位于第 %2 页，偏移 %3（%4）：%1</translation>
    </message>
    <message>
        <source>The database is damaged at page %2, offset %3: %1</source>
        <translation>数据库已损坏，位于第 %2 页，偏移 %3：%1</translation>
    </message>
    <message>
        <source>The database is damaged (%2): %1</source>
        <translation>数据库已损坏（%2）：%1</translation>
    </message>
    <message>
        <source>The database is damaged: %1</source>
        <translation>数据库已损坏：%1</translation>
    </message>
    <message>
        <source>No table named &quot;%2&quot;: %1</source>
        <translation>没有名为“%2”的表：%1</translation>
    </message>
    <message>
        <source>This is a linked table; its rows are in %2: %1</source>
        <translation>这是一个链接表，其数据位于%2：%1</translation>
    </message>
    <message>
        <source>Encrypted with an Office scheme (%2), which is not supported yet: %1</source>
        <translation>使用 Office 加密方案（%2）加密，目前尚不支持：%1</translation>
    </message>
    <message>
        <source>A password is needed: %1</source>
        <translation>需要密码：%1</translation>
    </message>
    <message>
        <source>The password is wrong: %1</source>
        <translation>密码错误：%1</translation>
    </message>
    <message>
        <source>The text is in code page %2, which cannot be decoded: %1</source>
        <translation>文本使用代码页 %2，无法解码：%1</translation>
    </message>
</context>
<context>
    <name>TADOConnection</name>
    <message>
        <source>The connection string gives &quot;%1&quot; for %2: expected True or False.</source>
        <translation>连接字符串中 %2 的值为“%1”：应为 True 或 False。</translation>
    </message>
    <message>
        <source>Cannot change the connection string of an open connection: close it first.</source>
        <translation>无法更改已打开连接的连接字符串：请先关闭连接。</translation>
    </message>
    <message>
        <source>The connection string names the unknown property &quot;%1&quot;.</source>
        <translation>连接字符串含有未知属性“%1”。</translation>
    </message>
    <message>
        <source>The connection string names no provider: expected Provider=%1.</source>
        <translation>连接字符串未指定提供程序：应为 Provider=%1。</translation>
    </message>
    <message>
        <source>The provider &quot;%1&quot; is not available: only %2 is served.</source>
        <translation>提供程序“%1”不可用：仅支持 %2。</translation>
    </message>
    <message>
        <source>The connection string has no Data Source: it must name the database file.</source>
        <translation>连接字符串缺少 Data Source：必须指定数据库文件。</translation>
    </message>
    <message>
        <source>Workgroup security (User ID and Password) is not supported; a database password goes in %1.</source>
        <translation>不支持工作组安全（User ID 和 Password）；数据库密码应写在 %1 中。</translation>
    </message>
</context>
<context>
    <name>TADOQuery</name>
    <message>
        <source>Cannot change the connection of the open query %1: close it first.</source>
        <translation>无法更改已打开查询 %1 的连接：请先关闭查询。</translation>
    </message>
    <message>
        <source>The query %1 has no connection.</source>
        <translation>查询 %1 没有连接。</translation>
    </message>
    <message>
        <source>The connection of the query %1 is closed.</source>
        <translation>查询 %1 的连接已关闭。</translation>
    </message>
    <message>
        <source>The table %1 of %2 has no column named &quot;%3&quot;.</source>
        <translation>%2 中的表 %1 没有名为“%3”的列。</translation>
    </message>
</context>
<context>
    <name>TApplication</name>
    <message>
        <source>Out of memory.</source>
        <translation>内存不足。</translation>
    </message>
    <message>
        <source>An exception of an unknown type was raised.</source>
        <translation>发生了未知类型的异常。</translation>
    </message>
</context>
</TS>
