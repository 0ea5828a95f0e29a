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
        <source>%1: the file could not be found (no such file)</source>
        <translation>%1：找不到该文件（文件不存在）</translation>
    </message>
    <message>
        <source>%1: cannot be read: permission denied</source>
        <translation>%1：无法读取：权限不足</translation>
    </message>
    <message>
        <source>%1: cannot be read: %2</source>
        <translation>%1：无法读取：%2</translation>
    </message>
    <message>
        <source>%1: is a directory or a device, not a database file</source>
        <translation>%1：是文件夹或设备，不是数据库文件</translation>
    </message>
    <message>
        <source>%1: the file is empty, not a database</source>
        <translation>%1：文件为空，不是数据库</translation>
    </message>
    <message>
        <source>%1: is not an Access database (no Jet signature at its start)</source>
        <translation>%1：不是 Access 数据库（文件开头没有 Jet 标识）</translation>
    </message>
    <message>
        <source>%1: is encrypted with an Office scheme (%2), which is not supported yet</source>
        <translation>%1：使用 Office 加密方案（%2）加密，目前尚不支持</translation>
    </message>
    <message>
        <source>%1: is a Microsoft Money (MSISAM) file, not an Access database</source>
        <translation>%1：是 Microsoft Money（MSISAM）文件，不是 Access 数据库</translation>
    </message>
    <message>
        <source>%1: has an unknown Jet version %2</source>
        <translation>%1：Jet 版本 %2 未知</translation>
    </message>
    <message>
        <source>%1: is truncated or damaged</source>
        <translation>%1：文件不完整或已损坏</translation>
    </message>
    <message>
        <source>%1: is larger than any Jet database can be</source>
        <translation>%1：超出了 Jet 数据库的最大大小</translation>
    </message>
    <message>
        <source>%1: is protected by a password, and none was given</source>
        <translation>%1：受密码保护，但未提供密码</translation>
    </message>
    <message>
        <source>%1: is protected by a password, and the password given is wrong</source>
        <translation>%1：受密码保护，提供的密码不正确</translation>
    </message>
    <message>
        <source>%1: the database is damaged: page %2, offset %3</source>
        <translation>%1：数据库已损坏：第 %2 页，偏移 %3</translation>
    </message>
    <message>
        <source>%1: the database is damaged</source>
        <translation>%1：数据库已损坏</translation>
    </message>
    <message>
        <source>%1: has no table named &quot;%2&quot;</source>
        <translation>%1：没有名为“%2”的表</translation>
    </message>
    <message>
        <source>The values of column %1 are too large to hold in memory.</source>
        <translation>列 %1 的值太大，内存无法容纳。</translation>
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
