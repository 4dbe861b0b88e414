@echo off
REM Name: BatchRun3
REM Function:
REM WorkingDirectory: /home/user/Documents/Demo
