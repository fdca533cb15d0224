// SPDX-License-Identifier: Apache-2.0
package revbridge;

/**
 * A project object for the natives that take one: the identity of one
 * provider project (user, project name, local folder, auxiliary path).  The
 * natives call these methods by name and signature; the setters carry what
 * the provider wrote back.
 */
public final class Project {
    private String user;
    private String projectName;
    private String localPath;
    private String auxProjPath;

    public Project(String user, String projectName, String localPath, String auxProjPath) {
        this.user = user;
        this.projectName = projectName;
        this.localPath = localPath;
        this.auxProjPath = auxProjPath;
    }

    public String getUser() { return user; }
    public String getProjectName() { return projectName; }
    public String getLocalPath() { return localPath; }
    public String reGetLocalPath() { return localPath; }
    public String getAuxProjPath() { return auxProjPath; }
    public void setUser(String value) { user = value; }
    public void setProjectName(String value) { projectName = value; }
    public void setLocalPath(String value) { localPath = value; }
    public void setAuxProjPath(String value) { auxProjPath = value; }
}
