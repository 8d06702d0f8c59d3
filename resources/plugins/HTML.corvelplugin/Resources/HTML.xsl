<?xml version="1.0" encoding="UTF-8"?>
<!-- An outline as a web page: one table row per outline row, indented by
     level, with the notes below their rows. -->
<xsl:stylesheet version="1.0"
                xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:o="http://www.varngroup.com/namespace/Corvel/v3"
                exclude-result-prefixes="o">
  <xsl:output method="html" encoding="UTF-8" indent="yes"
              doctype-public="-//W3C//DTD HTML 4.01//EN" doctype-system="http://www.w3.org/TR/html4/strict.dtd"/>
  <xsl:param name="generator" select="'Corvel'"/>
  <xsl:variable name="columns" select="/o:outline/o:columns/o:column[not(@is-note-column = 'yes')]"/>
  <!-- Where the outline column's cells are, found once: a look-up through
       $columns for every cell took a fifth of a large outline's export. -->
  <xsl:variable name="outline-positions">
    <xsl:for-each select="$columns">
      <xsl:if test="@is-outline-column = 'yes'">,<xsl:value-of select="position()"/></xsl:if>
    </xsl:for-each>
    <xsl:text>,</xsl:text>
  </xsl:variable>
  <!-- The first of them as a number, compared faster than the list is searched. -->
  <xsl:variable name="first-outline-position" select="number(substring-before(substring-after($outline-positions, ','), ','))"/>
  <xsl:variable name="more-outline-positions" select="contains(substring-after(substring-after($outline-positions, ','), ','), ',')"/>

  <xsl:template match="/">
    <html>
      <head>
        <meta name="generator" content="{$generator}"/>
        <title>
          <xsl:choose>
            <xsl:when test="/o:outline/o:outline-title">
              <xsl:call-template name="plain-text">
                <xsl:with-param name="node" select="/o:outline/o:outline-title"/>
              </xsl:call-template>
            </xsl:when>
            <xsl:otherwise>Outline</xsl:otherwise>
          </xsl:choose>
        </title>
        <style type="text/css">
          table { border-collapse: collapse; font-family: sans-serif; }
          th, td { border-bottom: 1px solid #ccc; padding: 2px 8px; text-align: left; vertical-align: top; }
          tr.note td { color: #555; font-style: italic; }
        </style>
      </head>
      <body>
        <table>
          <thead>
            <tr>
              <xsl:for-each select="$columns">
                <th>
                  <xsl:call-template name="plain-text">
                    <xsl:with-param name="node" select="o:title"/>
                  </xsl:call-template>
                </th>
              </xsl:for-each>
            </tr>
          </thead>
          <tbody>
            <xsl:apply-templates select="/o:outline/o:root/o:item"/>
          </tbody>
        </table>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="o:item">
    <xsl:variable name="depth" select="count(ancestor::o:item)"/>
    <tr>
      <xsl:for-each select="o:values/*">
        <td>
          <xsl:if test="position() = $first-outline-position or ($more-outline-positions and contains($outline-positions, concat(',', position(), ',')))">
            <xsl:attribute name="style">padding-left: <xsl:value-of select="0.5 + 1.5 * $depth"/>em</xsl:attribute>
          </xsl:if>
          <!-- Chosen here, not by a template per cell: finding the template cost more than the cell. -->
          <xsl:choose>
            <xsl:when test="self::o:null"/>
            <xsl:when test="self::o:checkbox">
              <xsl:choose>
                <xsl:when test=". = 'checked'">&#x2611;</xsl:when>
                <xsl:when test=". = 'indeterminate'">&#x2612;</xsl:when>
                <xsl:otherwise>&#x2610;</xsl:otherwise>
              </xsl:choose>
            </xsl:when>
            <xsl:when test="o:run/o:style">
              <xsl:call-template name="plain-text"/>
            </xsl:when>
            <xsl:otherwise>
              <xsl:value-of select="normalize-space(.)"/>
            </xsl:otherwise>
          </xsl:choose>
        </td>
      </xsl:for-each>
    </tr>
    <xsl:if test="o:note">
      <tr class="note">
        <td colspan="{count($columns)}" style="padding-left: {0.5 + 1.5 * ($depth + 1)}em">
          <xsl:call-template name="plain-text">
            <xsl:with-param name="node" select="o:note"/>
          </xsl:call-template>
        </td>
      </tr>
    </xsl:if>
    <xsl:apply-templates select="o:children/o:item"/>
  </xsl:template>

  <!-- A rich text's words without its runs' styles: a style's value (a bold
       weight's "9") is text in the file too. -->
  <xsl:template name="plain-text">
    <xsl:param name="node" select="."/>
    <xsl:choose>
      <xsl:when test="$node//o:style">
        <xsl:variable name="words">
          <xsl:for-each select="$node//text()[not(ancestor::o:style)]">
            <xsl:value-of select="."/>
          </xsl:for-each>
        </xsl:variable>
        <xsl:value-of select="normalize-space($words)"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="normalize-space($node)"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

</xsl:stylesheet>
