<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>EngineMessage</name>
    <message>
        <source>No database file was named.</source>
        <translation>沒有指定資料庫檔案。</translation>
    </message>
    <message>
        <source>The file could not be found: %1</source>
        <translation>找不到該檔案：%1</translation>
    </message>
    <message>
        <source>Permission denied, the file cannot be read: %1</source>
        <translation>權限不足，無法讀取該檔案：%1</translation>
    </message>
    <message>
        <source>The file cannot be read (%2): %1</source>
        <translation>無法讀取該檔案（%2）：%1</translation>
    </message>
    <message>
        <source>This is a folder, not a database file: %1</source>
        <translation>這是資料夾，不是資料庫檔案：%1</translation>
    </message>
    <message>
        <source>This is a named pipe (FIFO), not a database file: %1</source>
        <translation>這是具名管道（FIFO），不是資料庫檔案：%1</translation>
    </message>
    <message>
        <source>This is a socket, not a database file: %1</source>
        <translation>這是通訊端，不是資料庫檔案：%1</translation>
    </message>
    <message>
        <source>This is a device, not a database file: %1</source>
        <translation>這是裝置，不是資料庫檔案：%1</translation>
    </message>
    <message>
        <source>This is not a regular file, so not a database file: %1</source>
        <translation>這不是一般檔案，因此不是資料庫檔案：%1</translation>
    </message>
    <message>
        <source>The file is empty, not a database: %1</source>
        <translation>檔案是空的，不是資料庫：%1</translation>
    </message>
    <message>
        <source>Not an Access database (no Jet signature at its start): %1</source>
        <translation>不是 Access 資料庫（檔案開頭沒有 Jet 標識）：%1</translation>
    </message>
    <message>
        <source>A Microsoft Money (MSISAM) file, not an Access database: %1</source>
        <translation>是 Microsoft Money（MSISAM）檔案，不是 Access 資料庫：%1</translation>
    </message>
    <message>
        <source>Unknown Jet version %2: %1</source>
        <translation>未知的 Jet 版本 %2：%1</translation>
    </message>
    <message>
        <source>The file is truncated or damaged: %1</source>
        <translation>檔案不完整或已損毀：%1</translation>
    </message>
    <message>
        <source>Larger than any Jet database can be: %1</source>
        <translation>超出 Jet 資料庫的最大大小：%1</translation>
    </message>
    <message>
        <source>The database is damaged at page %2, offset %3 (%4): %1</source>
        <translation>資料庫已損毀，位於第 %2 頁，偏移 %3（%4）：%1</translation>
    </message>
    <message>
        <source>The database is damaged at page %2, offset %3: %1</source>
        <translation>資料庫已損毀，位於第 %2 頁，偏移 %3：%1</translation>
    </message>
    <message>
        <source>The database is damaged (%2): %1</source>
        <translation>資料庫已損毀（%2）：%1</translation>
    </message>
    <message>
        <source>The database is damaged: %1</source>
        <translation>資料庫已損毀：%1</translation>
    </message>
    <message>
        <source>No table named &quot;%2&quot;: %1</source>
        <translation>沒有名為「%2」的資料表：%1</translation>
    </message>
    <message>
        <source>This is a linked table; its rows are in %2: %1</source>
        <translation>這是一個連結資料表，其資料位於%2：%1</translation>
    </message>
    <message>
        <source>The values of column %1 are too large to hold in memory.</source>
        <translation>欄位 %1 的值太大，記憶體無法容納。</translation>
    </message>
    <message>
        <source>Encrypted with an Office scheme (%2), which is not supported yet: %1</source>
        <translation>使用 Office 加密方案（%2）加密，目前尚不支援：%1</translation>
    </message>
    <message>
        <source>A password is needed: %1</source>
        <translation>需要密碼：%1</translation>
    </message>
    <message>
        <source>The password is wrong: %1</source>
        <translation>密碼錯誤：%1</translation>
    </message>
    <message>
        <source>The text is in code page %2, which cannot be decoded: %1</source>
        <translation>文字使用字碼頁 %2，無法解碼：%1</translation>
    </message>
</context>
<context>
    <name>TADOConnection</name>
    <message>
        <source>The connection string gives &quot;%1&quot; for %2: expected True or False.</source>
        <translation>連線字串中 %2 的值為「%1」：應為 True 或 False。</translation>
    </message>
    <message>
        <source>Cannot change the connection string of an open connection: close it first.</source>
        <translation>無法變更已開啟連線的連線字串：請先關閉連線。</translation>
    </message>
    <message>
        <source>The connection string names the unknown property &quot;%1&quot;.</source>
        <translation>連線字串含有未知屬性「%1」。</translation>
    </message>
    <message>
        <source>The connection string names no provider: expected Provider=%1.</source>
        <translation>連線字串未指定提供者：應為 Provider=%1。</translation>
    </message>
    <message>
        <source>The provider &quot;%1&quot; is not available: only %2 is served.</source>
        <translation>提供者「%1」無法使用：僅支援 %2。</translation>
    </message>
    <message>
        <source>The connection string has no Data Source: it must name the database file.</source>
        <translation>連線字串缺少 Data Source：必須指定資料庫檔案。</translation>
    </message>
    <message>
        <source>Workgroup security (User ID and Password) is not supported; a database password goes in %1.</source>
        <translation>不支援工作群組安全性（User ID 和 Password）；資料庫密碼應寫在 %1 中。</translation>
    </message>
</context>
<context>
    <name>TADOQuery</name>
    <message>
        <source>Cannot change the connection of the open query %1: close it first.</source>
        <translation>無法變更已開啟查詢 %1 的連線：請先關閉查詢。</translation>
    </message>
    <message>
        <source>The query %1 has no connection.</source>
        <translation>查詢 %1 沒有連線。</translation>
    </message>
    <message>
        <source>The connection of the query %1 is closed.</source>
        <translation>查詢 %1 的連線已關閉。</translation>
    </message>
    <message>
        <source>The table %1 of %2 has no column named &quot;%3&quot;.</source>
        <translation>%2 中的資料表 %1 沒有名為「%3」的欄位。</translation>
    </message>
</context>
<context>
    <name>TApplication</name>
    <message>
        <source>Out of memory.</source>
        <translation>記憶體不足。</translation>
    </message>
    <message>
        <source>An exception of an unknown type was raised.</source>
        <translation>發生了未知類型的例外狀況。</translation>
    </message>
</context>
</TS>
